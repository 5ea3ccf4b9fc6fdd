#pragma once

#include <string_view>

// What a switch's value means, in the one place the engine, the host's
// parameter and everything stored take it from. Plain functions; any thread.

// A switch: a parameter row whose id begins "btn_".
constexpr bool isSwitchId (std::string_view id)
{
    return id.substr (0, 4) == "btn_";
}

// A switch's 0..1 value as it acts: on (1) for any value above 0, else off
// (0). Hosts draw a switch's lane as a line and send values in between,
// controllers send any of their values, and older sessions hold what those
// sent; each of them has always played as on, so it also reads back and is
// stored as on.
constexpr float switchValue (float normalised)
{
    return normalised > 0.0f ? 1.0f : 0.0f;
}
