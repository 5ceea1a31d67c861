/*
 * Runs the binary in a forked child whose standard streams are redirected to files, waits for it,
 * then reads the results back and deletes the temporary files. Files instead of pipes mean that
 * neither process blocks on a full pipe, however long the input or output is.
 */
#include "run_program.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string temp_file(const std::string& contents) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/flippath-test-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) std::abort();
  if (write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) std::abort();
  close(fd);
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Outcome run_flippath(const std::string& input, const char* stdout_path, std::size_t address_space) {
  std::string in = temp_file(input), out = temp_file(""), err = temp_file("");
  pid_t pid = fork();
  if (pid == 0) {
    int fd_in = open(in.c_str(), O_RDONLY);
    int fd_out = open(stdout_path ? stdout_path : out.c_str(), O_WRONLY | O_TRUNC);
    int fd_err = open(err.c_str(), O_WRONLY | O_TRUNC);
    // _exit skips the stdio buffers and exit handlers copied from the test process by fork, so
    // nothing is written twice.
    if (fd_in < 0 || fd_out < 0 || fd_err < 0) _exit(127);
    dup2(fd_in, 0);
    dup2(fd_out, 1);
    dup2(fd_err, 2);
    // Set in the child only, so the tests keep their own limit; it stays in force across execl.
    if (address_space != 0) {
      const rlimit limit = {address_space, address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    execl(FLIPPATH_BINARY, "flippath", static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome run;
  // With stdout_path given, nothing was written to this file, so run.out is empty.
  run.out = slurp(out);
  run.err = slurp(err);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return run;
}

std::vector<std::string> count_lines(const std::string& out) {
  std::vector<std::string> counts;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.empty() || line[0] != 'A') counts.push_back(line);
  return counts;
}
