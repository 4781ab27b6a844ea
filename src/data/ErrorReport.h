#pragma once

// The step-and-report mechanism is shared by both libraries and lives in the
// header-only platform layer.
#include "Procedure.h"
