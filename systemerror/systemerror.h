#ifndef SYSTEMERROR_H
#define SYSTEMERROR_H

// Result of the driver's own checking and building operations: 0 is success.
// The messages live in ErrorCodes::getSystemError.
enum SystemError {
    Ok = 0,
    NoSuchMemoryAddress = 1,
    StartingWordFormatError = 2,
    DataFormatError = 3,
    AreaAlreadyStored = 4,
    AreaNameTooLong = 5,
    TypeSizeExceeded = 6,
    BitPositionUnspecified = 7,
    DigitsOnly = 8,
    InvalidBoolean = 9,
    InvalidHex = 10,
    InvalidFloat = 11,
    DataInvalid = 12,
    AddressInvalid = 13,
    ChecksumInvalid = 14,
    AreaDesignatorTooLong = 15
};

#endif // SYSTEMERROR_H
