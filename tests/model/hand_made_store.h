// A small store written out by hand for the model tests: segments with their depth and leaf triples, put
// into a geometry record in store order.
#pragma once

#include <cstdint>
#include <vector>

#include "generation/generation.h"

struct Segment {
    float from[3];
    float to[3];
    std::int32_t depth;
};

struct Triple {
    float a, b, c;
};

inline void put_into(TreeGeometry& g, const std::vector<Segment>& segments, const std::vector<Triple>& triples) {
    for (const Segment& s : segments) {
        for (const float* p : {s.from, s.to}) {
            g.point_x.push_back(p[0]);
            g.point_y.push_back(p[1]);
            g.point_z.push_back(p[2]);
            g.point_depth.push_back(s.depth);
        }
    }
    for (const Triple& t : triples) {
        g.leaf_a.push_back(t.a);
        g.leaf_b.push_back(t.b);
        g.leaf_c.push_back(t.c);
    }
}
