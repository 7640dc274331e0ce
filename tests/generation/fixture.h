// Shared fixture for the generation tests: every test starts from the program defaults, an empty store,
// segment_length 0 and the unscripted sequence at its start. Draws can be scripted and are counted.
#pragma once

#include "generation/generation.h"
#include "render/render.h"
#include "tests/generation/default_parameters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <vector>

class GenerationTest : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }

    // Also drops a scripted source, which refers to this test.
    void TearDown() override { reset_program_state(); }

    // Hands out these r values in order; drawing past the end fails the test.
    void script(std::vector<int> values) {
        pending_ = std::deque<int>(values.begin(), values.end());
        draws_ = 0;
        random_source.scripted = [this] {
            ++draws_;
            if (pending_.empty()) {
                ADD_FAILURE() << "more draws than scripted";
                return 0;
            }
            const int r = pending_.front();
            pending_.pop_front();
            return r;
        };
    }

    // Hands out r for every draw.
    void script_constant(int r) {
        draws_ = 0;
        random_source.scripted = [this, r] {
            ++draws_;
            return r;
        };
    }

    std::size_t draws() const { return draws_; }
    std::size_t unused_draws() const { return pending_.size(); }

    static std::size_t segments() { return tree_geometry.point_x.size() / 2; }
    static std::size_t leaves() { return tree_geometry.leaf_a.size(); }

private:
    std::deque<int> pending_;
    std::size_t draws_ = 0;
};
