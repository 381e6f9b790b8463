// Runs zfncall as a subprocess in tests: a scratch folder for input files,
// the exit code, standard output and standard error of each run, and
// optionally a text fed to its standard input.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zfntest {

struct ZfncallResult {
  int exit = -1;
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ZfncallRunner {
public:
  explicit ZfncallRunner(std::string program) : m_program(std::move(program)) {
    char tmpl[] = "/tmp/zfncall-test-XXXXXX";
    if (mkdtemp(tmpl)) m_dir = tmpl;
  }
  ~ZfncallRunner() {
    if (m_dir.empty()) return;
    std::string cmd = "rm -rf '" + m_dir + "'";
    (void)std::system(cmd.c_str());
  }
  ZfncallRunner(const ZfncallRunner&) = delete;
  ZfncallRunner& operator=(const ZfncallRunner&) = delete;

  const std::string& dir() const { return m_dir; }
  // Writes a file into the scratch folder; returns its path.
  std::string file(const std::string& name, const std::string& content) const {
    std::string p = m_dir + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  // Runs zfncall with `args` in the scratch folder, standard input from
  // `input`: a file holding it, or with `viaPipe` a pipe (small inputs).
  // `whileRunning` gets the child's process id once it runs (to signal it).
  ZfncallResult run(std::vector<std::string> args, const std::string& input = std::string(), bool viaPipe = false,
                    const std::function<void(pid_t)>& whileRunning = {}) const {
    ZfncallResult r;
    const std::string outPath = m_dir + "/.stdout", errPath = m_dir + "/.stderr", inPath = m_dir + "/.stdin";
    file(".stdin", input);
    int fds[2] = {-1, -1};
    if (viaPipe && pipe(fds) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(m_dir.c_str()) != 0) _exit(126);
      int i = viaPipe ? fds[0] : open(inPath.c_str(), O_RDONLY);
      if (viaPipe) close(fds[1]);
      int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(i, 0);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv;
      std::string prog = m_program;
      argv.push_back(prog.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    if (viaPipe) {
      close(fds[0]);
      ssize_t w = write(fds[1], input.data(), input.size());
      (void)w;
      close(fds[1]);
    }
    if (whileRunning) whileRunning(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
  }

  // Runs `calls` (each the arguments of one call, "call" first) through one
  // `zfncall batch` in the scratch folder: each call still a process of its
  // own, the library loaded once. A call the batch did not run has exit -1
  // and the batch's standard error.
  std::vector<ZfncallResult> batch(const std::vector<std::vector<std::string>>& calls) const {
    const auto quoted = [](const std::string& w) {
      std::string q = "'";
      for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return q + "'";
    };
    const auto stem = [](size_t k) { return ".batch_" + std::to_string(k + 1); };
    std::string lines;
    for (size_t k = 0; k < calls.size(); ++k) {
      lines += quoted(stem(k) + ".out") + " " + quoted(stem(k) + ".err");
      for (const auto& a : calls[k]) lines += " " + quoted(a);
      lines += "\n";
    }
    file(".batch", lines);
    const ZfncallResult whole = run({"batch", ".batch"});
    std::vector<ZfncallResult> results(calls.size());
    for (auto& r : results) r.err = whole.err;
    std::istringstream answers(whole.out);
    size_t line = 0;
    int code = 0;
    while (answers >> line >> code) {
      if (line < 1 || line > calls.size()) continue;
      ZfncallResult& r = results[line - 1];
      r.exit = code;
      r.out = slurp(m_dir + "/" + stem(line - 1) + ".out");
      r.err = slurp(m_dir + "/" + stem(line - 1) + ".err");
    }
    return results;
  }

private:
  std::string m_program;
  std::string m_dir;
};

}  // namespace zfntest
