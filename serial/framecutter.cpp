#include "serial/framecutter.h"

#include <cstring>

namespace {

// An answer frame ends with these two bytes.
constexpr char FrameEndChars[] = {'*', '\r'};

} // namespace

QByteArray FrameCutter::takeKept()
{
    QByteArray bytes;
    bytes.swap(kept);
    return bytes;
}

// A frame that came in the same read as the one before it is served first.
int FrameCutter::startWithKept(char *buffer)
{
    const int length = int(kept.size());
    if (length == 0)
        return 0;
    memcpy(buffer, kept.constData(), size_t(length));
    kept.clear();
    return length;
}

// Where the first frame in buffer ends (just past its "*\r", or with
// delimiters just past any CR), or -1. Either end is a CR, so only CRs are
// looked for. The end marker may straddle two reads, so the search starts
// one byte before the newly read bytes.
int FrameCutter::endIn(const char *buffer, int oldLength, int newLength, bool delimiters)
{
    const char *from = buffer + (oldLength > 0 ? oldLength - 1 : 0);
    const char *end = buffer + newLength;
    for (const char *cr = from; cr < end; ++cr) {
        cr = static_cast<const char *>(memchr(cr, FrameEndChars[1], size_t(end - cr)));
        if (cr == nullptr)
            return -1;
        if (delimiters || (cr > from && cr[-1] == FrameEndChars[0]))
            return int(cr - buffer) + 1;
    }
    return -1;
}

// What follows the frame's end belongs to no answer of ours yet: it is kept.
// A zero byte stays in the frame: before a frame it is noise to be dropped,
// inside one it must fail the frame's check.
void FrameCutter::cut(const char *buffer, int length, int end, QByteArray *frame)
{
    if (end >= 0 && end < length) {
        kept = QByteArray(buffer + end, length - end);
        length = end;
    }
    frame->resize(length);
    if (length > 0)
        memcpy(frame->data(), buffer, size_t(length));
}
