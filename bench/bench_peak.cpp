// bench-peak CMD ARGS...: runs CMD and prints its peak resident set size as
// "peak_kb <n>" on standard error, so that every tool's memory is measured
// the same way, from outside. The exit status is CMD's own; a CMD ended by
// a signal gives 128 + the signal's number, as a shell would.
//
// While CMD runs, bench-peak ignores the signals that end a job (as time(1)
// does), so that under `timeout` or a Ctrl-C, which reach the whole process
// group, CMD ends and its peak is still printed.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench-peak CMD [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench-peak: fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror("bench-peak: exec");
        _exit(127);
    }
    for (int signal : {SIGINT, SIGQUIT, SIGTERM}) std::signal(signal, SIG_IGN);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("bench-peak: wait4");
            return 1;
        }
    }
    // Linux gives ru_maxrss in kilobytes.
    std::fprintf(stderr, "peak_kb %ld\n", usage.ru_maxrss);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
