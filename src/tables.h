// The tables behind n, m, A and B, and the search's own tables. All are
// allocated for the cubes actually read: A grows while the reader reads,
// the rest is allocated once the last cube is in.
#ifndef FLIPPATH_TABLES_H
#define FLIPPATH_TABLES_H

#include <cstddef>
#include <cstdint>

#include "flippath.h"

// frames[i]: the open frame at cube i, when there is one: its label (bits
// 0-2) and whether it has moved on to its flip child (bit 3).
constexpr uint8_t kAtFlip = 8;
extern uint8_t* frames;

// kept[i]: the count the keep child of the frame at cube i returned, while
// that frame is at its flip child.
extern int32_t* kept;

// records[i]: bytes about the states of cube i, bit l about label l (see
// window.cpp), written before they are read: what a window's forward pass
// found, and the labels the search under way can reach at cube i.
constexpr int kRecExpanded = 0;    // it expanded (after a line was found: and finishes before it)
constexpr int kRecFlip = 1;        // its first effective arrival came by a flip edge
constexpr int kRecFrame = 2;       // ... from an open frame's waiting flip child
constexpr int kRecParentLow = 3;   // which flip parent, 0 to 2, on cubes with unmutual pairs
constexpr int kRecParentHigh = 4;  //
constexpr int kRecCached = 5;      // the backward pass cached a count (for an undo)
constexpr int kRecReach = 6;       // the search can reach it from its first visit
constexpr int kRecWay = 7;         // not bits: the label of the way to the next line at cube i
extern uint8_t (*records)[kLabelSlots];

// inverse[i]: for a cube whose opposite pairs are not all mutual (it repeats
// a label), the up to three labels that flip to each label, packed into 64
// bits (see window.cpp); 0 until it is filled on first use.
extern uint64_t* inverse;

// The path text of the search under way: see search.cpp.
extern char* path_text;

// Makes room in A for cubes 0..cubes - 1 at least and returns how many
// rows A has now, or 0 if memory runs out.
int64_t grow_cube_table(int64_t cubes);

// Allocates B and the search's tables for n cubes and a path text of
// path_bytes bytes; false if memory runs out.
bool allocate_search_tables(std::size_t path_bytes);

// Makes the path text at least `bytes` long; false if memory runs out.
bool grow_path_text(std::size_t bytes);

// Frees every table and zeroes n and m.
void free_tables();

#endif
