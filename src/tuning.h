// The search's tuning constants, all in one place. Each changes only how
// fast the search is, never what it prints; the tests build the search a
// second time with the two FLIPPATH_* settings small, so that short rows
// reach the paths that long ones take. bench/RESULTS.md has what they gain.
#ifndef FLIPPATH_TUNING_H
#define FLIPPATH_TUNING_H

#include <cstddef>
#include <cstdint>

#ifndef FLIPPATH_RANK_EVERY
#define FLIPPATH_RANK_EVERY 24
#endif
#ifndef FLIPPATH_WINDOW_LIMIT
#define FLIPPATH_WINDOW_LIMIT (1 << 30)
#endif

// Slacks (slack.h: ensure_slack; slack.cpp: ensure_slack_far).
constexpr int32_t kRowsHere = 8;       // the most slack rows ensure_slack works out inline, one at a time
constexpr int32_t kBarrierDepth = 64;  // lagging slack rows beyond which a cube barring the way is looked for
constexpr int32_t kBarrierProbe = 8;   // how many cubes below the visit that look goes

// The start chain's climb (slack.cpp, climb).
constexpr int32_t kClimbStretch = 64;  // cubes between its tests that no cube above has an effect; a power of 2

// Walked ways (search.cpp, walk_first_way).
constexpr int32_t kShortWalks = 8;     // walks in a row of short ways after which windows take the climb
constexpr int32_t kShortWay = 8;       // the most frames of a way that counts as short
constexpr std::size_t kOppositeAhead = 32;  // cubes ahead that a walk's run of cached keeps prefetches A

// Windows (window.cpp, run_window).
constexpr int32_t kRankEvery = FLIPPATH_RANK_EVERY;      // cubes between two rankings of the keys: key width against work
constexpr int32_t kWindowLimit = FLIPPATH_WINDOW_LIMIT;  // the most waiting flip children a window takes
constexpr int32_t kWindowCapShare = 2;  // after a give-up, windows grow to at most 1/this of the one that gave up
constexpr int64_t kTestFirst = 33;  // windows take the line test first once they step one cube in this many

#endif
