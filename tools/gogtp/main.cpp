// Go Text Protocol front end of the Go engine: commands on standard input,
// responses on standard output.
#include <iostream>
#include <string>

#include "boardgame/gtp/gtpsession.h"

int main() {
  std::ios::sync_with_stdio(false);
  GoGtpSession session;
  std::string line;
  while (!session.quit() && std::getline(std::cin, line)) {
    std::string out = session.Handle(line);
    if (out.empty()) continue;
    std::cout << out << std::flush;
  }
  return 0;
}
