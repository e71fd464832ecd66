// See FuzzWorkDir.h.
#include "FuzzWorkDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace rskavi_fuzz {

namespace {

// Set only when the folder came from mkdtemp; it stays empty when RSKAVI_FUZZ_WORKDIR names the
// folder, so removeTempDir leaves a folder it did not make.
std::string g_tempDir;

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

void removeTempDir() {
  if (g_tempDir.empty())
    return;
  // The path always has the shape of the fixed /tmp pattern, so quoting it in single quotes is
  // enough for the shell.
  const std::string cmd = "rm -rf '" + g_tempDir + "'";
  if (std::system(cmd.c_str()) != 0)
    std::fprintf(stderr, "fuzz: could not remove %s\n", g_tempDir.c_str());
}

}  // namespace

void enterFuzzWorkDir() {
  std::string dir;
  if (const char* given = std::getenv("RSKAVI_FUZZ_WORKDIR"); given != nullptr && *given != 0) {
    dir = given;
    // The result is not checked, so an existing folder is accepted; a folder that cannot be made
    // shows up as a failure at chdir.
    mkdir(dir.c_str(), 0755);
  } else {
    char pattern[] = "/tmp/rskavi-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      fail("mkdtemp failed");
    dir = pattern;
    g_tempDir = dir;
    std::atexit(removeTempDir);
  }
  const std::string config = dir + "/config";
  mkdir(config.c_str(), 0755);

  // The error-info file is copied byte for byte from the source tree, and both streams are checked
  // before any copying.
  std::ifstream errorInfo(RSKAVI_SOURCE_DIR "/config/robot_error_info.conf", std::ios::binary);
  std::ofstream errorInfoCopy(config + "/robot_error_info.conf",
                              std::ios::binary | std::ios::trunc);
  if (!errorInfo || !errorInfoCopy)
    fail("cannot copy config/robot_error_info.conf from " RSKAVI_SOURCE_DIR);
  errorInfoCopy << errorInfo.rdbuf();
  errorInfoCopy.close();

  std::ofstream trace(config + "/tracelog.properties", std::ios::trunc);
  trace << "# Written by the fuzz targets: the trace log stays silent.\n"
           "log4cplus.rootLogger=OFF\n"
           "log4cplus.logger.daxrobottrace=OFF\n";
  trace.close();
  // Checked after close, so an error that only appears when the buffered lines are flushed still
  // fails.
  if (!trace)
    fail("cannot write " + config + "/tracelog.properties");
  // The working directory changes last, once config/ is complete, so the library's relative
  // "./config/..." paths resolve to this folder.
  if (chdir(dir.c_str()) != 0)
    fail("cannot enter " + dir);
}

}  // namespace rskavi_fuzz
