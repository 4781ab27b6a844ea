#pragma once

#include "qav-rules/tools/CollectingPlatform.h"
#include "qav-rules/tools/RecordRun.h"

#include "data/Connection.h"
#include "data/modSubroutines.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qavrules {

// One connection of a job: its own session (and, on the embedded database,
// its own output table), its own platform for the reports.
struct JobConnection
{
    CollectingPlatform platform;
    qav::modSubroutines db{platform};
};

// Opens `count` connections to the target as the survey opens its own
// (openForSurvey); empty with the reason when one of them failed.
std::vector<std::unique_ptr<JobConnection>> openJobConnections(const qav::ConnectionTarget &target, int count,
                                                               QString *error);

// The connections that the records of a survey or an impact run on: the
// tool's own for one job, or one of their own for each of several.
class RecordJobs
{
public:
    // Opens a connection of its own for each job when there are more than
    // one; false, with the reason, when one could not be opened.
    bool open(int jobs, const qav::ConnectionTarget &target, QString *error);
    // How many jobs run the records.
    int count() const { return int(std::max<size_t>(1, m_connections.size())); }
    // One runner a job: on the jobs' own connections, or with one job on the
    // tool's connection `db`.
    std::vector<std::unique_ptr<RecordRunner>> runners(qav::modSubroutines &db, CollectingPlatform &platform) const;

private:
    std::vector<std::unique_ptr<JobConnection>> m_connections;
};

// Works through records 0 to total-1 with `jobs` threads, each record once,
// and hands each outcome to `take` on the calling thread in the records'
// order, as soon as it and those before it are done; so whatever `take`
// counts is the same for any number of jobs. `work(job, record)` runs on the
// job's own thread (job 0 to jobs-1; with one job on the calling thread).
// When `take` returns false, no record is begun any more; those under way
// finish and are not handed over.
template <typename Outcome>
void runRecords(int jobs, qsizetype total, const std::function<Outcome(int job, qsizetype record)> &work,
                const std::function<bool(Outcome &outcome)> &take)
{
    if (jobs <= 1) {
        for (qsizetype record = 0; record < total; ++record) {
            Outcome outcome = work(0, record);
            if (!take(outcome))
                return;
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::optional<Outcome>> done;
    done.resize(size_t(total));
    std::atomic<qsizetype> next{0};
    std::atomic<bool> halt{false};
    std::vector<std::thread> threads;
    for (int job = 0; job < jobs; ++job) {
        threads.emplace_back([&, job] {
            for (;;) {
                const qsizetype record = next.fetch_add(1);
                if (record >= total || halt.load())
                    return;
                Outcome outcome = work(job, record);
                std::lock_guard lock(mutex);
                done[size_t(record)] = std::move(outcome);
                ready.notify_all();
            }
        });
    }
    for (qsizetype record = 0; record < total; ++record) {
        std::optional<Outcome> outcome;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return done[size_t(record)].has_value(); });
            outcome = std::move(done[size_t(record)]);
            done[size_t(record)].reset();
        }
        if (!take(*outcome)) {
            halt = true;
            break;
        }
    }
    halt = true;
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace qavrules
