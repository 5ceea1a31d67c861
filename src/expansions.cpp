/*
 * Keeps each state's expansions in the current period and running figures over all states. A new
 * period only raises one number; a state's stale entry is reset when it next expands. Window
 * expansions are also logged with what they replaced, so that they can be undone.
 */
#include "expansions.h"

#ifdef FLIPPATH_COUNT_EXPANSIONS
#include <vector>

namespace {

// Per state (cube * 8 + label): the period of its figures, its expansions
// in it, and the flips of the last one.
struct Count {
  // Matches no period, so a state's first expansion starts its count afresh.
  int64_t period = -1;
  int64_t count = 0;
  int32_t flips = 0;
};
std::vector<Count> counts;
int64_t period = 0;
Expansions figures{0, 0, 0, 0};

// What the current window's expansions replaced, latest last.
struct Replaced {
  std::size_t at;
  Count before;
  bool repeated;
};
std::vector<Replaced> window_log;

}  // namespace

namespace {

Replaced count(int32_t cube, int label, int32_t flips) {
  const std::size_t at = static_cast<std::size_t>(cube) * 8 + static_cast<std::size_t>(label);
  if (counts.size() <= at) counts.resize(2 * (at + 1));
  Count& c = counts[at];
  const Count before = c;
  bool repeated = false;
  if (c.period != period) {
    c = {period, 0, flips};
  } else if (flips <= c.flips) {
    repeated = true;
    figures.repeated++;
  }
  c.flips = flips;
  c.count++;
  figures.total++;
  if (c.count > figures.most) figures.most = c.count;
  return {at, before, repeated};
}

}  // namespace

void count_expansion(int32_t cube, int label, int32_t flips) { count(cube, label, flips); }

void count_window_expansion(int32_t cube, int label, int32_t flips) {
  window_log.push_back(count(cube, label, flips));
}

void count_from_here() { period++; }

void count_window_begins() { window_log.clear(); }

void count_window_undone() {
  // Latest first: a state that expanded twice in the window, say with 3 and then 5 flips, must end
  // at its entry from before the first, not the one between.
  for (auto it = window_log.rbegin(); it != window_log.rend(); ++it) {
    counts[it->at] = it->before;
    if (it->repeated) figures.repeated--;
  }
  figures.total -= static_cast<int64_t>(window_log.size());
  figures.undone += static_cast<int64_t>(window_log.size());
  window_log.clear();
}

Expansions take_expansions() {
  const Expansions result = figures;
  figures = {0, 0, 0, 0};
  return result;
}
#endif
