#ifndef FAILURECAUSE_H
#define FAILURECAUSE_H

#include <QString>

// Why a call ended at a time-out, told from what came back in it. The
// device's text is the cycle's own beginning ("Timeout" for reads,
// "Timeout reading" for writes), ": " and the cause's text, so that a host
// matching on the beginning still does, and a person reading it learns what
// the line did. Programs that give advice read the cause back from the text.
class FailureCause
{
public:
    // In the order in which one explains the others: a call that saw an end
    // code and damaged frames ended as it did because of the end code. An
    // answer still coming at the deadline explains a write left unconfirmed
    // and an echo with no answer after it; a frame that came whole, damaged
    // or another's, says more of the line than one that had not ended.
    enum Kind {
        LineGone,         // the line went in the call (its connection closed or reset): nothing more could come
        NotSent,          // a command did not go out whole: the line took nothing more
        EndCode,          // the PLC refused what the call needed with an end code
        Damaged,          // frames came, but none passed its check
        Misfits,          // sound frames of another unit or for another command
        Unfinished,       // a frame had begun to come, and its end had not by the deadline
        EchoOnly,         // the line handed our own frames back, and nothing else came
        WriteUnconfirmed, // the unit answered everything but a write
        Nothing,          // nothing came back at all
    };

    // The cycle's own beginning: "Timeout" for a read (or a write that sent
    // nothing), "Timeout reading" for a write that went out.
    enum class Beginning { Timeout, TimeoutReading };

    FailureCause() = default;
    explicit FailureCause(Kind kind, const QString &endCode = QString()) : kind(kind), endCode(endCode) {}
    // LineGone, with how the line went in its own words ("the connection
    // was closed by the peer").
    static FailureCause lineGone(const QString &how);

    // "Timeout: nothing came back", say.
    QString deviceText(Beginning beginning) const;
    // The cause a device text names; false for a text that is none of these.
    // A beginning alone, as drivers before the causes gave it, is Nothing.
    static bool fromDeviceText(const QString &text, FailureCause *cause);
    // What a write whose frame went out, and got no answer, leaves on its
    // item: it may have been written.
    static QString unconfirmedWriteText();

    // The device's text for a call whose line could not be opened: the
    // driver's text of old, and after it the line's cause, where one is
    // given: "Error initializing serial port: the connection was refused".
    static QString unusableLineText(const QString &cause = QString());
    // Whether text is such a text; *cause gets the line's cause, empty for
    // none.
    static bool fromUnusableLineText(const QString &text, QString *cause = nullptr);

    Kind kind = Nothing;
    QString endCode; // for EndCode: the PLC's two characters
    QString how;     // for LineGone: how the line went
};

#endif // FAILURECAUSE_H
