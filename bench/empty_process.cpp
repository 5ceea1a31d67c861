// A program that exits at once, linked statically like flippath and the
// parse floor: what starting and ending a process costs on this machine.
// The long rows take it off both times, since at n = 10^5 it is close to
// half of the floor's.
int main() { return 0; }
