// The run's settings and outcome, and the base layer's reset.
#include "base/run_state.h"

#include "base/messages.h"

namespace morva {

RunState run;

void reset_base_state() {
    run = RunState{};
    reset_messages();
}

}  // namespace morva
