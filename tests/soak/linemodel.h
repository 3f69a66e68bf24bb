#ifndef SOAK_LINEMODEL_H
#define SOAK_LINEMODEL_H

// The ways the simulated PLC misbehaves on one command, a sync marker and
// the status read before one included.
enum Fault {
    NoFault,
    LateInTime,
    LateNearTimeout,
    LateAfterTimeout,
    InPieces,
    CorruptFcs,
    Silence,
    GarbageBefore,
    ErrorEndCode,
    LineClosed,
    Repeated,
    Misfit,
    MisfitThenAnswer,
    FaultKinds
};

// What the driver must do on the line, as the soak sees it from the PLC's
// end: where a sync marker must go out, where the status read that learns
// whether the line echoes must go before it, and what each fault does to
// the exchange it falls on. The plan runs a copy of the soak's model ahead of a
// call to know where each command will fall; the check runs the soak's own
// through what the PLC received, and keeps it from call to call.
class LineModel
{
public:
    // Whether the answer comes before the command's time-out.
    enum Reply { InTime, Either, Never };

    static const char *faultName(int fault);
    static Reply replyTo(int fault);
    // The faults a marker or a status read is given: those whose effect on
    // its copy or answer does not hang on timing, nor leave anything on the
    // line for a later command.
    static bool suitsMarker(int fault);
    // Whether a marker with the fault gets its copy back before its time
    // runs out.
    static bool copyComesBack(int fault);
    // Whether a status read with the fault gets an answer the driver takes
    // before its time runs out.
    static bool statusAnswered(int fault);

    // A new pseudo-terminal: the driver has never been in step on it.
    void newLine();
    void beginCall();

    // Before the next command of the call. Certain: the driver knows it must
    // bring the line in step. Not certain: a copy of the last answer is on
    // the line, which the driver sees only if it did not read it with the
    // answer and drop it when it closed the line.
    bool markerDue() const;
    bool markerCertain() const;
    // Whether the marker due must wait for a status read: the driver does
    // not know yet whether the line hands its commands back.
    bool statusReadDue() const;
    // The status read went out with the fault; false when it got no
    // answer, which leaves the echo unknown, sends no marker and ends the
    // call.
    bool statusReadSent(int fault);
    // The marker went out with the fault; false when its copy did not come
    // back, which ends the call.
    bool markerSent(int fault);
    // The marker that was due only for what may lie on the line was not
    // sent: the driver had read it with the answer.
    void nothingWaited();
    // A command got an answer (CorruptFcs: one that failed its check), or
    // did not in time, which ends the call.
    void answered(int fault);
    void timedOut();
    // Whether the call must keep the line at its end for a marker.
    bool holdDue(bool endedEarly) const;
    bool inputWaiting() const;

private:
    // The driver has had a marker of its own back on this line, and has
    // not lost step since.
    bool inStep = false;
    // The driver has had an answer to its status read on this line. The
    // soak's line never echoes, so nothing makes the driver unlearn it.
    bool echoKnown = false;
    // A copy of an answer is on the line, that the driver did not read.
    bool waiting = false;
    // Within the call, since its last marker: something went wrong.
    bool troubled = false;
};

#endif // SOAK_LINEMODEL_H
