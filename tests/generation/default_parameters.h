// The program's default parameters as plain values, for the generation tests and benchmarks, which run the
// generation core without the control window that normally writes them.
#pragma once

#include "generation/generation.h"

inline TreeParameters default_parameters(int iterations = 6) {
    TreeParameters p;
    p.seed = default_seed;
    p.rule1_predecessor = default_rule1_predecessor;
    p.rule1_successor = default_rule1_successor;
    p.rule2_predecessor = default_rule2_predecessor;
    p.rule2_successor = default_rule2_successor;
    p.rule3_predecessor = default_rule3_predecessor;
    p.rule3_successor = default_rule3_successor;
    p.theta_min = 10;  // degrees
    p.theta_max = 35;
    p.phi_min = 0;     // degrees
    p.phi_max = 180;
    p.length_min = 0.1f;  // model units
    p.length_max = 1.5f;
    p.scale_factor = 1.5f;
    p.show_leaves = 0;
    p.iterations = iterations;
    return p;
}
