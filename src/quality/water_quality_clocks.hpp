#pragma once
// Start of the water-quality clocks, at the start of the run and of each event.

namespace pluvo {

struct model_state;

// Overland water-quality clocks to the current step window, the soil pair to its driving clock
// (the scheduler sets the overland transport clock, which these follow).
void start_water_quality_clocks(model_state& m);

// When the scheduler moves the infiltration clock to wait for the next event, the overland
// infiltration step (with kinetics also uptake and decay) waits with it.
void overland_quality_follows_infiltration(model_state& m, bool kinetics);
// The gathering at the outlet or into the channels waits with the overland clock.
void overland_quality_follows_routing(model_state& m);
// The clock jumped to the next event: the gathering into the channels restarts with it.
void channel_gathering_restarts(model_state& m, double last, double next);
// After a soil constituent step: the soil water-quality clock follows its driving clock again,
// and the nutrient kinetics clock, when it ticked, moves a whole number of soil steps on.
void soil_quality_clocks_move_on(model_state& m, bool kinetics_ticked);
// The soil water-quality step waits with the infiltration clock.
void soil_quality_follows_infiltration(model_state& m);

// Days between the soil water-quality steps: without soil-moisture accounting the soil keeps
// infiltration time.
double soil_step_interval(const model_state& m);

// The event totals of the constituent balance back to zero, and the overland and soil stores
// the event starts from.
void clear_event_water_quality(model_state& m);

// At the start of the run: the balance terms sized per constituent, the soil store the run
// starts from.
void start_constituent_balance(model_state& m);

// Dissolved overland mass of constituent k outside the channel lakes, and its mass in the soil
// layers, kg.
double overland_store(const model_state& m, int k);
double soil_store(const model_state& m, int k);

}  // namespace pluvo
