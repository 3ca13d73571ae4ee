#pragma once
// The run summary file's event section.

#include <cstdio>

#include "output/transport_summary.hpp"

namespace pluvo {

struct model_state;

// Appends one event section to the summary file; the event's accounts must be final, opened what
// its constituent stores opened with.
void write_summary_file(model_state& m, const span_openings& opened);

// The run's own warnings (cards, gauges, storms passed over), for a run that closed no event
// section to carry them.
void write_run_warnings(const model_state& m, std::FILE* f);

}  // namespace pluvo
