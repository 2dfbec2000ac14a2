// velmar-playerd: command line front of the player service library.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "playerd/Config.h"
#include "playerd/Log.h"
#include "playerd/Seed.h"
#include "playerd/Server.h"
#include "playerd/Storage.h"

namespace {

// The settings part comes from Config::Describe, so the option list is kept with Config and not
// repeated here.
void Usage() {
  std::cout << "velmar-playerd - the Velmar Strike player service\n\n"
               "usage: velmar-playerd [--config FILE] [COMMAND]\n\n"
               "commands:\n"
               "  serve            run the service (default); SIGINT/SIGTERM stop accepting, give requests in\n"
               "                   progress shutdown_drain_seconds, close the rest and exit 0\n"
               "  migrate          apply schema migrations and exit\n"
               "  seed FOLDER      load statistics.json, title-data/ and content/ from FOLDER\n"
               "  backup FILE      copy the live SQLite database to FILE (safe while serving)\n\n"
               "options:\n"
               "  --config FILE    JSON object of settings (below)\n"
               "  --help           this text\n\n"
               "exit codes: 0 stopped cleanly, 1 the config or a command failed (reason logged), 2 bad command line\n\n"
               "settings (config file name, then environment variable; environment wins):\n"
            << playerd::Config::Describe();
}

}  // namespace

int main(int argc, char** argv) {
  // `serve` stands unless a positional argument replaces it. Options may appear before or after
  // the command, because positionals are gathered separately.
  std::string configPath, command = "serve";
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--config" && i + 1 < argc) {
      configPath = argv[++i];
    } else if (a.rfind("--config=", 0) == 0) {
      configPath = a.substr(9);
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "unknown option " << a << " (try --help)\n";
      return 2;
    } else {
      args.push_back(a);
    }
  }
  // The first positional is the command; what remains is its own arguments, which seed and backup
  // count.
  if (!args.empty()) {
    command = args.front();
    args.erase(args.begin());
  }

  try {
    // Inside the try, so a bad config is logged and gives exit code 1. The configured log level
    // applies only from the next line on.
    playerd::Config config = playerd::Config::Load(configPath);
    playerd::log::SetLevel(config.logLevel);
    if (command == "migrate") {
      auto storage = playerd::OpenStorage(config);
      int v = storage->Migrate();
      playerd::log::Info("schema up to date", {{"version", v}});
      return 0;
    }
    if (command == "seed") {
      if (args.size() != 1) throw std::runtime_error("seed needs one FOLDER");
      auto storage = playerd::OpenStorage(config);
      // The schema has to be current before SeedFromFolder writes into it, so seed works on a new
      // database without a separate migrate run.
      storage->Migrate();
      playerd::SeedFromFolder(*storage, args[0]);
      return 0;
    }
    if (command == "backup") {
      if (args.size() != 1) throw std::runtime_error("backup needs one FILE");
      auto storage = playerd::OpenStorage(config);
      // Unlike seed, this branch does not call Migrate before copying.
      storage->Backup(args[0]);
      playerd::log::Info("backup written", {{"file", args[0]}});
      return 0;
    }
    if (command != "serve") throw std::runtime_error("unknown command " + command + " (try --help)");

    // Signals are taken synchronously by this thread; workers never see them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Must run before the Server exists: new threads inherit the mask of the thread that creates
    // them, and sigwait needs the signals blocked. A SIGTERM that arrives during Start stays
    // pending and is picked up by sigwait right after.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
    // process; ignored, the write fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);

    playerd::Server server(config);
    server.Start();
    int sig = 0;
    // The main thread sleeps here for the life of the service; Stop then runs as ordinary code,
    // free of the limits on signal handlers.
    sigwait(&set, &sig);
    playerd::log::Info("shutting down", {{"signal", sig == SIGINT ? "SIGINT" : "SIGTERM"}});
    server.Stop();
    return 0;
  } catch (const std::exception& e) {
    playerd::log::Error("fatal", {{"error", e.what()}});
    return 1;
  }
}
