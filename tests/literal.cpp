/*
 * Loads each cube as a table of opposite labels, then walks the cubes by recursion from each start
 * label, first keeping the current label and then replacing it by its opposite. Nonzero counts
 * stay in B across start labels and reports, while zeros are searched again unless `remember` lets
 * f skip visits known to have no effect.
 */
#include "literal.h"

#include <cstdint>
#include <sstream>
#include <vector>

namespace {

struct Literal {
  int32_t n = 0, m = 0;
  std::vector<std::vector<int32_t>> A;               // A[i][l], labels 0..9
  std::vector<std::vector<std::vector<int32_t>>> B;  // B[a][b][d]
  std::ostringstream out;
  bool remember = false;
  // idle[((a * 7 + b) * (n + 1) + d) * n + k] == t > 0: the visit had no
  // effect when it ended at time t. A visit sees only the stores at cubes
  // below its own, so it has none again while no nonzero count has been
  // stored below cube d since: stored_below[d] < t. Time counts visits.
  std::vector<uint64_t> idle, stored_below;
  uint64_t now = 0;
  uint64_t effects = 0;  // lines printed + nonzero stores

  // Adds as unsigned because signed overflow is undefined; counts wrap modulo 2^32.
  static int32_t add(int32_t x, int32_t y) { return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y)); }

  int32_t f(int32_t a, int32_t b, int32_t d, int32_t k, std::string p) {
    // The key leaves out k and p, so a hit returns the count found at an earlier flip count and
    // prints no path.
    if (B[a][b][d] != 0) return B[a][b][d];
    if (!remember) return visit(a, b, d, k, p);
    // Labels stay within 0..6 and k is at most d - 1, which keeps the index in bounds. For n = 2,
    // a = 1, b = 6, d = 2, k = 1 it is 83 of 294.
    uint64_t& mark = idle[static_cast<size_t>(((a * 7 + b) * (n + 1) + d) * n + k)];
    if (mark > stored_below[static_cast<size_t>(d)]) return 0;
    uint64_t before = effects;
    int32_t result = visit(a, b, d, k, p);
    if (effects == before) mark = ++now;
    return result;
  }

  int32_t visit(int32_t a, int32_t b, int32_t d, int32_t k, const std::string& p) {
    int32_t q = A[d][b];
    if (d == n) {
      // Tested before b == a, so a label that is its own opposite counts once. This closing flip
      // counts toward m but adds no digit; for m = INT_MIN, m - 1 wraps to INT_MAX.
      if (q == a) {
        if (static_cast<int32_t>(static_cast<uint32_t>(m) - 1u) > k) return 0;
        print(p);
        return 1;
      }
      if (b == a) {
        if (k < m) return 0;
        print(p);
        return 1;
      }
      return 0;
    }
    // Keeping goes first: this fixes the order of the printed lines and which counts the second
    // call finds in B.
    int32_t r1 = f(a, b, d + 1, k, p);
    int32_t r2 = f(a, q, d + 1, static_cast<int32_t>(static_cast<uint32_t>(k) + 1u), p + static_cast<char>('0' + q));
    int32_t sum = add(r1, r2);
    B[a][b][d] = sum;
    if (sum != 0) {
      effects++;
      now++;
      if (remember)
        for (int32_t above = 0; above < d; above++) stored_below[static_cast<size_t>(above)] = now;
    }
    return sum;
  }

  void print(const std::string& p) {
    out << p << '\n';
    effects++;
  }

  std::string run(const std::string& input, int reports) {
    std::istringstream in(input);
    in >> n >> m;
    // Labels that a cube lacks keep 0 as their opposite.
    A.assign(static_cast<size_t>(n) + 1, std::vector<int32_t>(10, 0));
    if (remember) {
      idle.assign(static_cast<size_t>(49 * (n + 1) * n), 0);
      stored_below.assign(static_cast<size_t>(n) + 1, 0);
    }
    B.assign(10, std::vector<std::vector<int32_t>>(10, std::vector<int32_t>(static_cast<size_t>(n) + 1, 0)));
    for (int32_t i = 1; i <= n; i++) {
      int32_t v[6];
      for (auto& x : v) in >> x;
      A[i][v[0]] = v[5];
      A[i][v[1]] = v[3];
      A[i][v[2]] = v[4];
      A[i][v[3]] = v[1];
      A[i][v[4]] = v[2];
      A[i][v[5]] = v[0];
    }
    for (int report = 0; report < reports; report++) {
      int32_t total = 0;
      for (int32_t s = 1; s <= 6; s++) {
        std::string p = "A";
        p += static_cast<char>('0' + s);
        int32_t count = f(s, s, 1, 0, p);
        out << count << '\n';
        total = add(total, count);
      }
      out << total << '\n';
    }
    return out.str();
  }
};

}  // namespace

std::string literal_output(const std::string& input, int reports) { return Literal().run(input, reports); }

std::string remembering_output(const std::string& input) {
  Literal literal;
  literal.remember = true;
  return literal.run(input, 1);
}
