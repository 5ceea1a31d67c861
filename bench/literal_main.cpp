// The test-only literal search as a program, for the scaling table: reads a
// valid input from stdin and prints what the literal rules print.
#include <iostream>
#include <iterator>
#include <string>

#include "literal.h"

int main() {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::cout << literal_output(input);
  return 0;
}
