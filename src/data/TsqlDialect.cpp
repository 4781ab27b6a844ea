#include "TsqlDialect.h"
