#ifndef SOAK_CAUSEMODEL_H
#define SOAK_CAUSEMODEL_H

#include <QString>

// What came back in one call, as far as the driver tells it in the device
// text of a call that ended at a time-out: the texts are written out here,
// not taken from the driver, and worked out from the faults the PLC was
// given. Which frames count goes from the last one the driver took as an
// answer (a status answer, a marker's copy, an item's answer) to the end of
// the call's last exchange; the hold at the end of the call comes after the
// text is made, and does not count.
class CauseModel
{
public:
    // In the order in which one explains the others.
    enum Kind { NotSent, EndCode, Damaged, Misfits, Unfinished, EchoOnly, WriteUnconfirmed, Nothing, Kinds };

    // A command of the call met the fault; answered: it got a frame for it
    // in time (an item's answer that fails its check included, which the
    // driver shows as end code 13 and does not take). refusal: for a
    // marker refused with an end code, the code, ": " and the catalogue's
    // text.
    void cameBack(int fault, bool answered, const QString &refusal);
    // An answer near the time-out that the driver did not take had begun
    // to come by the deadline: which of the two the call's own end tells,
    // by whether its device text names the answer cut off.
    void cutOff() { unfinished = true; }
    static bool namesCutOff(const QString &deviceText);
    // The cause, and its text after "Timeout: " or "Timeout reading: ".
    // writeUnanswered: the call ended at a write whose frame went out.
    Kind kind(bool writeUnanswered) const;
    QString text(bool writeUnanswered) const;
    static const char *kindName(int kind);
    // Whether the text is one of the causes the driver gives at all.
    static bool isCause(const QString &text);

private:
    bool damaged = false; // since the last answer taken
    bool misfits = false;
    bool unfinished = false;
    QString endCode;
};

#endif // SOAK_CAUSEMODEL_H
