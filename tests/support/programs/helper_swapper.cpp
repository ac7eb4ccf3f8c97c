// Another process at work inside a folder that is being emptied: it keeps making FOLDER/sub with
// files f0..f(COUNT-1) in it and swapping sub for a symbolic link to TARGET and back, until it is
// killed or has done ROUNDS rounds.
//   helper_swapper FOLDER TARGET COUNT ROUNDS
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
void pause(long nanoseconds) {
    timespec wait{0, nanoseconds};
    ::nanosleep(&wait, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const std::string folder = argv[1];
    const std::string target = argv[2];
    const int count = std::atoi(argv[3]);
    const long rounds = std::atol(argv[4]);
    const std::string sub = folder + "/sub";
    const std::string aside = folder + "/sub-aside";
    for (long round = 0; round < rounds; ++round) {
        ::mkdir(folder.c_str(), 0700);
        // Only this process makes links, and sub is a real folder (or missing) here: nothing written
        // now can reach the target.
        if (::mkdir(sub.c_str(), 0700) == 0 || errno == EEXIST) {
            for (int i = 0; i < count; ++i) {
                const std::string file = sub + "/f" + std::to_string(i);
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        pause(50000);
        if (::rename(sub.c_str(), aside.c_str()) != 0)
            continue;
        if (::symlink(target.c_str(), sub.c_str()) == 0) {
            pause(100000);
            ::unlink(sub.c_str());
        }
        ::rename(aside.c_str(), sub.c_str());
    }
    return 0;
}
