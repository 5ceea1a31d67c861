// The search's bulk steps, for the sources built twice (see search.h): the
// window and the closing sums.
#ifndef FLIPPATH_BULK_H
#define FLIPPATH_BULK_H

#include "row.h"
#include "search.h"

namespace FLIPPATH_ISA {

// A visit the search is to make next: state (label, cube) with `flips` flips.
struct Visit {
  int label;
  int32_t cube;
  int32_t flips;
};

enum class WindowEnd {
  kDone,      // its frames are done; *value is the count the top one returns
  kPrint,     // it stopped at the first path line; *next is the visit that prints it
  kFinished,  // the search is done; *value is its count
  kGaveUp,    // nothing changed; the search visits the flip child itself
};

// Runs, in bulk, the flip children that frame s.t (whose keep child has just
// returned) and the frames above it wait for, and everything they lead to.
WindowEnd run_window(Search& s, int32_t* value, Visit* next);

// What the states of cube w return to any later visit, from the closed
// cube `closed` up (see window.cpp).
Row sums_from(const Tables& tab, int32_t closed, int32_t w);

// The count of the search's first visit, once nothing below the open frames
// can print any more: `values` holds what cube s.t + 1's states return to
// visits still to come, and `count` what frame s.t + 1 returned.
int32_t finish(Search& s, Row values, int32_t count);

}  // namespace FLIPPATH_ISA

#endif
