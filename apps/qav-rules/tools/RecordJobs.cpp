/*
 * Opens the database connections for parallel jobs and makes one record runner for each. With a
 * single job no connection is opened and the caller's own is used.
 */
#include "qav-rules/tools/RecordJobs.h"

#include "qav-rules/tools/RulesDatabase.h"

namespace qavrules {

std::vector<std::unique_ptr<JobConnection>> openJobConnections(const qav::ConnectionTarget &target, int count,
                                                               QString *error)
{
    std::vector<std::unique_ptr<JobConnection>> jobs;
    for (int i = 0; i < count; ++i) {
        auto job = std::make_unique<JobConnection>();
        if (!openForSurvey(job->db, job->platform, target)) {
            *error = job->platform.pending.join(u' ');
            // Connections opened before the failure are destroyed with the vector, so the caller
            // gets the full number or none.
            return {};
        }
        // Messages left from opening must not mix with the reports of the first record.
        job->platform.pending.clear();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

bool RecordJobs::open(int jobs, const qav::ConnectionTarget &target, QString *error)
{
    m_connections.clear();
    if (jobs <= 1)
        return true;
    m_connections = openJobConnections(target, jobs, error);
    // More than one job was asked for, so an empty list can only mean failure.
    return !m_connections.empty();
}

std::vector<std::unique_ptr<RecordRunner>> RecordJobs::runners(qav::modSubroutines &db,
                                                               CollectingPlatform &platform) const
{
    std::vector<std::unique_ptr<RecordRunner>> runners;
    if (m_connections.empty())
        runners.push_back(std::make_unique<RecordRunner>(db, platform));
    for (const std::unique_ptr<JobConnection> &job : m_connections)
        runners.push_back(std::make_unique<RecordRunner>(job->db, job->platform));
    return runners;
}

} // namespace qavrules
