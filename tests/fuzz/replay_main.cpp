// fuzz_replay_<target> DIR...: every file in each DIR, in name order, through
// the target's entry point, as libFuzzer would feed it, but built with the
// ordinary compiler, so that the seeds and the oracle's properties are checked
// in every test build. A broken property aborts, as under the fuzzer.
// An empty or unreadable folder fails: a replay of nothing proves nothing.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// The input exactly as read, at an address of its own, so that a read past
// its end is caught by AddressSanitizer as it would be under the fuzzer.
int replayFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "replay: cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const std::size_t size = std::size_t(bytes.size());
    std::uint8_t *copy = new std::uint8_t[size ? size : 1];
    std::copy(bytes.constData(), bytes.constData() + size, copy);
    LLVMFuzzerTestOneInput(copy, size);
    delete[] copy;
    return 0;
}

int replayFolder(const QString &folder, int *replayed)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "replay: no inputs in %s\n", qPrintable(folder));
        return 1;
    }
    for (const QFileInfo &info : files) {
        if (replayFile(info.filePath()) != 0)
            return 1;
        ++*replayed;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR...\n", argv[0]);
        return 64;
    }
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (replayFolder(QString::fromLocal8Bit(argv[i]), &replayed) != 0)
            return 1;
    }
    std::printf("replay: %d inputs, every property held\n", replayed);
    return 0;
}
