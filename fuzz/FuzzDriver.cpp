// A small stand-in for libFuzzer's driver, for compilers without it: runs every input of the
// seed corpus, then mutations of them for a given time or count. Same entry points and the same
// options as libFuzzer for what it does: -max_total_time=<s>, -runs=<n>, -seed=<n>,
// -max_len=<bytes>, followed by corpus files or directories. A fault ends the run through the
// sanitizers; the input that was running is written to fuzz-crash-input first when possible.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The fuzz target linked with this driver defines this entry point. Its return value is ignored
// here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Declared weak so that a target without an initializer still links. The address is then null,
// which main checks before calling it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

using Input = std::vector<std::uint8_t>;

struct Options
{
    double maxTotalTime = 0; // seconds, 0: no limit
    // -1 means no limit, but 0 is a real limit: -runs=0 runs only the corpus inputs, because done
    // already counts them when the mutation loop is tested.
    long long runs = -1;     // -1: no limit
    unsigned seed = 1;
    std::size_t maxLen = 4096;
    std::vector<std::string> corpus;
};

// Argument 0 is skipped. An unknown option starting with '-' is dropped and anything else is a
// corpus path. A malformed number reads as 0, so -max_total_time=abc means no time limit.
Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns the text after the prefix when the argument starts with it, otherwise nullptr.
        // For example, "-runs=500" checked against "-runs=" gives "500".
        const auto value = [&](const char *name) -> const char * {
            const std::size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
        };
        // The prefixes are tried in turn. -max_len is held to at least 1, so -max_len=0 keeps one
        // byte.
        if (const char *v = value("-max_total_time="))
            options.maxTotalTime = std::atof(v);
        else if (const char *v = value("-runs="))
            options.runs = std::atoll(v);
        else if (const char *v = value("-seed="))
            options.seed = unsigned(std::strtoul(v, nullptr, 10));
        else if (const char *v = value("-max_len="))
            options.maxLen = std::max<std::size_t>(1, std::strtoull(v, nullptr, 10));
        else if (arg.empty() || arg[0] != '-')
            options.corpus.push_back(arg);
    }
    return options;
}

// A file that cannot be opened reads as an empty input, not an error.
Input readFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return Input(std::istreambuf_iterator<char>(file), {});
}

// A directory gives its regular files, without recursion. A path that is neither a directory nor a
// regular file is skipped.
std::vector<Input> loadCorpus(const std::vector<std::string> &paths)
{
    std::vector<Input> corpus;
    for (const std::string &path : paths) {
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            // directory_iterator has no fixed order. Sorting keeps the corpus order, and with it
            // the mutations a given seed produces, the same from run to run.
            std::sort(files.begin(), files.end());
            for (const auto &file : files)
                corpus.push_back(readFile(file));
        } else if (std::filesystem::is_regular_file(path)) {
            corpus.push_back(readFile(path));
        }
    }
    // The one empty input keeps the corpus non-empty, so mutate and the splice step always have an
    // element to index.
    if (corpus.empty())
        corpus.emplace_back();
    return corpus;
}

class Mutator
{
public:
    Mutator(unsigned seed, std::size_t maxLen) : rng(seed), maxLen(maxLen) {}

    // Copies a random corpus input, applies 1 to 4 steps, then cuts the result to maxLen. Results
    // never join the corpus, so every mutation starts again from a seed input.
    Input mutate(const std::vector<Input> &corpus)
    {
        Input input = corpus[pick(corpus.size())];
        const int steps = 1 + int(pick(4));
        for (int i = 0; i < steps; ++i)
            step(input, corpus);
        if (input.size() > maxLen)
            input.resize(maxLen);
        return input;
    }

private:
    // Returns 0 for n of 0 instead of dividing by zero.
    std::size_t pick(std::size_t n) { return n ? std::size_t(rng() % n) : 0; }
    std::uint8_t byte() { return std::uint8_t(rng()); }

    void step(Input &input, const std::vector<Input> &corpus)
    {
        static const std::uint8_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, 8, 16, 0x20, 0x40};
        // Drawn before the operation, in 0..size, so an insertion can also append. For example,
        // size 5 gives at in 0..5.
        const std::size_t at = pick(input.size() + 1);
        // Values 0 to 5 choose the numbered cases and 6 chooses the splice.
        switch (pick(7)) {
        case 0: // flip a bit
            if (!input.empty())
                input[pick(input.size())] ^= std::uint8_t(1u << pick(8));
            break;
        case 1: // a random byte
            if (!input.empty())
                input[pick(input.size())] = byte();
            break;
        case 2: // an interesting byte
            if (!input.empty())
                input[pick(input.size())] = interesting[pick(std::size(interesting))];
            break;
        case 3: { // insert random bytes
            const std::size_t n = 1 + pick(16);
            for (std::size_t i = 0; i < n; ++i)
                input.insert(input.begin() + std::ptrdiff_t(at), byte());
            break;
        }
        case 4: // erase a range
            // An at equal to the size erases nothing. The length is 1 to 16, capped at the bytes
            // left: with size 10, at 7 and a drawn 16, three bytes go.
            if (at < input.size())
                input.erase(input.begin() + std::ptrdiff_t(at),
                            input.begin() + std::ptrdiff_t(at + std::min(input.size() - at, 1 + pick(16))));
            break;
        case 5: { // repeat a range
            if (input.empty())
                break;
            const std::size_t from = pick(input.size());
            // The count stays within the bytes after from. With from 9 of size 10, n is 1.
            const std::size_t n = 1 + pick(std::min<std::size_t>(32, input.size() - from));
            // The piece is copied out first, because inserting a vector's own range into itself is
            // not allowed.
            const Input piece(input.begin() + std::ptrdiff_t(from), input.begin() + std::ptrdiff_t(from + n));
            input.insert(input.begin() + std::ptrdiff_t(std::min(at, input.size())), piece.begin(), piece.end());
            break;
        }
        default: { // splice with another input
            const Input &other = corpus[pick(corpus.size())];
            if (other.empty())
                break;
            const std::size_t from = pick(other.size());
            // Keeps the first at bytes and appends the other input's tail. An input of 10 bytes
            // with at 4, plus a tail of 6 bytes from 2, gives 8 bytes.
            input.resize(std::min(at, input.size()));
            input.insert(input.end(), other.begin() + std::ptrdiff_t(from), other.end());
            break;
        }
        }
    }

    std::mt19937 rng;
    std::size_t maxLen;
};

// The input inside the target call, null between runs. The SIGABRT handler reads it.
const Input *running = nullptr;

// Keeps the input that ends the run, for the rerun that shows the fault.
void saveRunning(int)
{
    // An abort outside a run writes no file.
    if (running) {
        if (FILE *file = std::fopen("fuzz-crash-input", "wb")) {
            std::fwrite(running->data(), 1, running->size(), file);
            std::fclose(file);
        }
    }
    // The default disposition must be restored first, or the raise would re-enter this handler.
    // With it, the process still ends on SIGABRT.
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

void run(const Input &input)
{
    // A temporary from mutate lives until run returns, so the pointer stays valid throughout the
    // call.
    running = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    running = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // Called before parse so the initializer can change argc and argv.
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    const Options options = parse(argc, argv);
    std::signal(SIGABRT, saveRunning);
    const std::vector<Input> corpus = loadCorpus(options.corpus);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    long long done = 0;
    // Each corpus input runs once, whatever the limits. They count in done, so -runs=n includes
    // them.
    for (const Input &input : corpus) {
        run(input);
        ++done;
    }
    Mutator mutator(options.seed, options.maxLen);
    // With neither limit set, only the corpus runs. The elapsed time is checked before each
    // mutation.
    const bool bounded = options.maxTotalTime > 0 || options.runs >= 0;
    while ((options.runs < 0 || done < options.runs)
           && (options.maxTotalTime <= 0 || elapsed() < options.maxTotalTime) && bounded) {
        run(mutator.mutate(corpus));
        ++done;
    }
    // The seed is printed so the same run can be repeated.
    std::fprintf(stderr, "Done %lld runs in %.1f s (%zu corpus inputs, seed %u)\n", done, elapsed(),
                corpus.size(), options.seed);
    return 0;
}
