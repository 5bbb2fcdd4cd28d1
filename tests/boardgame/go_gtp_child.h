#pragma once
// A GTP program run as a child process through two pipes, and the place of
// the independent reference program when it is installed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace gotest {

// A program on the other end of two pipes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, 2);
      close(in[1]);
      close(out[0]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Child() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool ok() const { return pid_ > 0; }

  // Sends one command and returns the response without its status mark.
  std::string Ask(const std::string& command, bool* success = nullptr) {
    std::string line = command + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    std::string r;
    char c;
    while (read(from_, &c, 1) == 1) {
      r += c;
      if (r.size() >= 2 && r.compare(r.size() - 2, 2, "\n\n") == 0) break;
    }
    if (success) *success = !r.empty() && r[0] == '=';
    size_t start = r.find_first_not_of("=?0123456789");
    if (start == std::string::npos) return "";
    r = r.substr(start);
    while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
    while (!r.empty() && r.front() == ' ') r.erase(0, 1);
    return r;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

inline std::string FindGnuGo() {
  for (const char* p : {"/usr/games/gnugo", "/usr/bin/gnugo", "/usr/local/bin/gnugo"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return "";
}

}  // namespace gotest
