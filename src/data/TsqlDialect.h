#pragma once
// Placeholder until the embedded engine lands.
