#ifndef TELNETCODEC_H
#define TELNETCODEC_H

#include <QByteArray>
#include <QtGlobal>

// The client's side of a Telnet connection to a serial device server, as far
// as a serial line over it needs: data bytes with IAC doubled, the options
// BINARY (both ways) and COM-PORT-OPTION (as client) agreed and every other
// refused, and the server's answers to the line settings read out of the
// stream. Bytes only: it reads no socket and keeps no time, so that a read
// that ends inside a command is simply carried on by the next.
//
// With BINARY agreed both ways a CR is a byte like any other: there is no
// CR NUL or CR LF of the network virtual terminal to add or take away. A
// server that refuses BINARY is one whose line cannot carry our frames,
// which binaryRefused() says.
class TelnetCodec
{
public:
    // The line settings a client sets; the server answers each with the
    // code plus AnswerOffset, carrying the value it set.
    enum class Setting : unsigned char { BaudRate = 1, DataSize = 2, Parity = 3, StopSize = 4 };
    enum ParityValue : unsigned char { ParityNone = 1, ParityOdd = 2, ParityEven = 3 };
    enum StopValue : unsigned char { StopOne = 1, StopTwo = 2 };
    static constexpr int AnswerOffset = 100;
    static constexpr int SettingCount = 4;

    // What the client says first: WILL and DO BINARY, WILL COM-PORT-OPTION.
    // The codec then waits for the server's answers to them, so that an
    // answer is not answered again.
    QByteArray opening();

    // Takes bytes from the server: the data among them is written to data,
    // which may be bytes itself (the data is never longer than what carried
    // it), and its length returned; what must be said back (answers to the
    // server's requests) is appended to *replies. A command cut off at the
    // end is finished by the next call.
    int receive(const char *bytes, int length, char *data, QByteArray *replies);

    // data with every IAC doubled appended to *out.
    static void appendEscaped(const QByteArray &data, QByteArray *out);
    // The subnegotiation that sets one line setting; the baud rate goes in
    // four bytes, the others in one.
    static QByteArray settingCommand(Setting setting, quint32 value);

    // Both directions BINARY: frames go through unchanged.
    bool binaryAgreed() const;
    // The server said WONT or DONT to BINARY: no frame can go through.
    bool binaryRefused() const;
    bool comPortAgreed() const;
    bool comPortRefused() const;
    // No request of ours is waiting for the server's answer.
    bool negotiationSettled() const;
    // The value the server last said it set for a setting; false when it
    // has not answered that setting.
    bool acknowledged(Setting setting, quint32 *value) const;

private:
    // RFC 1143's states, without the ones for turning an option off, since
    // the client never asks for that.
    enum class OptionState : unsigned char { No, WantYes, Yes };
    // Where the last byte left the reader.
    enum class ReadState : unsigned char { Data, Iac, Verb, Subnegotiation, SubnegotiationIac };

    struct Acknowledgement {
        bool seen = false;
        quint32 value = 0;
    };

    void readCommand(unsigned char byte);
    void negotiate(unsigned char verb, unsigned char option, QByteArray *replies);
    void collectSubnegotiation(unsigned char byte);
    void finishSubnegotiation();
    OptionState *serverState(unsigned char option);
    OptionState *clientState(unsigned char option);

    ReadState readState = ReadState::Data;
    unsigned char verb = 0;
    bool subnegotiationTooLong = false;
    // The server's own side of each option we want (DO/DONT), and ours
    // (WILL/WONT).
    OptionState serverBinary = OptionState::No;
    OptionState clientBinary = OptionState::No;
    OptionState clientComPort = OptionState::No;
    bool binaryWasRefused = false;
    bool comPortWasRefused = false;
    QByteArray subnegotiation;
    Acknowledgement acknowledgements[SettingCount];
};

#endif // TELNETCODEC_H
