/*
 * One process-wide pointer names the current context; nested bindings save and restore it, so they
 * must end in reverse order.
 */
#include "common/run_context.hpp"

namespace pluvo {

namespace {
run_context unbound_context;
run_context* bound_context = nullptr;
}  // namespace

run_context& current_run_context() { return bound_context ? *bound_context : unbound_context; }

run_context_binding::run_context_binding(run_context& context) : previous_(bound_context) {
  bound_context = &context;
}

run_context_binding::~run_context_binding() { bound_context = previous_; }

}  // namespace pluvo
