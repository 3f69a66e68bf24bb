#ifndef SIMULATOROPTIONS_H
#define SIMULATOROPTIONS_H

// How the simulated PLC that the program starts serves its line.
struct SimulatorOptions {
    int paceBaud = 0;             // 0: unpaced
    bool paceAnswersOnly = false; // paced, each command is taken the moment it is in
    int answerBaud = 0;           // 0: answers at any speed
    int listenPort = -1;          // >= 0: on 127.0.0.1 at this TCP port (0: any free one) instead of a pty
};

#endif // SIMULATOROPTIONS_H
