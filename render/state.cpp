// The view record, and the one return of every program-wide record to its start-up state. No GL here, so
// the generation tests and the fuzzer can link it without a window.
#include "render/render.h"

#include "generation/generation.h"

ViewState view_state;

void reset_program_state() {
    tree_parameters = default_tree_parameters();
    generation_snapshot = GenerationSnapshot{};
    std::string().swap(current_word);
    clear_geometry();
    segment_length = 0.0f;
    random_source = RandomSource{};
    view_state = ViewState{};
}
