// The program's default parameters with a chosen iteration count, for the generation tests and benchmarks,
// which run the generation core without the control window that normally writes them.
#pragma once

#include "generation/generation.h"

inline TreeParameters default_parameters(int iterations = static_cast<int>(
                                             parameter(ParameterId::iterations).default_value)) {
    TreeParameters p = default_tree_parameters();
    p.iterations = iterations;
    return p;
}

// The default texts by name, read from the table.
inline const std::string default_seed = default_tree_parameters().seed;
inline const std::string default_rule2_successor = default_tree_parameters().rule2_successor;
inline const std::string default_rule3_successor = default_tree_parameters().rule3_successor;
