// Writes COUNT lines of 100 bytes (99 letters and a line feed) to standard output.
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    // With no argument, count is 0 and nothing is written.
    const long count = argc > 1 ? std::atol(argv[1]) : 0;
    // 655 lines of 100 bytes make 65500 bytes for each write.
    const long perBlock = 655; // about 64 KiB per write
    std::vector<char> block(static_cast<std::size_t>(perBlock) * 100);
    for (long i = 0; i < perBlock; ++i) {
        for (long j = 0; j < 99; ++j)
            block[static_cast<std::size_t>(i * 100 + j)] = static_cast<char>('a' + (i + j) % 26);
        block[static_cast<std::size_t>(i * 100 + 99)] = '\n';
    }
    // With stdout unbuffered, each fwrite goes straight out as one block.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for (long done = 0; done < count;) {
        // The last block may be partial; 1000 lines go out as 655 and then 345.
        const long lines = count - done < perBlock ? count - done : perBlock;
        const std::size_t bytes = static_cast<std::size_t>(lines) * 100;
        if (std::fwrite(block.data(), 1, bytes, stdout) != bytes)
            return 1;
        done += lines;
    }
    return 0;
}
