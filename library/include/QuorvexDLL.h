// QuorvexDLL — the device library's fixed public face.
//
// All data crosses this boundary as arrays of fixed-size, zero-terminated 8-bit text records
// that the caller owns and zero-fills. A call writes back how many records it filled; after a
// negative result the count and the arrays are as the caller left them.
#pragma once

#include "quorvex/export.h"

/// Slot sizes of the four records, in bytes.
enum QuorvexRecordSize : int {
    PRINTER_RECORD_SIZE = 46,  ///< MAC text, LF, serial number, LF, current IPv4 text
    BATCH_ENTRY_SIZE = 35,     ///< MAC text, LF, IPv4 text to assign; first byte zero = empty entry
    REPLY_RECORD_SIZE = 46,    ///< one printer's reply text to an assignment
    FREE_ADDRESS_SIZE = 16,    ///< IPv4 text of an address nobody answered for
};

/// Number of slots of the arrays the desktop program passes.
enum QuorvexSlotCount : int {
    PRINTER_SLOTS = 32,
    BATCH_SLOTS = 32,
    REPLY_SLOTS = 32,
    FREE_SLOTS = 255,  ///< also the least count fnGetOfflineAddr accepts
};

/// Results of the three operations: 0 or the failing step.
enum QuorvexResult : int {
    QUORVEX_OK = 0,
    QUORVEX_ERR_STARTUP = -1,      ///< socket services did not start; scan: count below 255
    QUORVEX_ERR_SOCKET = -2,       ///< the UDP socket could not be created
    QUORVEX_ERR_BROADCAST = -3,    ///< broadcast could not be enabled
    QUORVEX_ERR_BIND = -4,         ///< the local address and port could not be bound
    QUORVEX_ERR_SEND = -5,         ///< the last copy of a request could not be sent
    QUORVEX_ERR_HOST_ADDRESS = -7  ///< this PC has no usable IPv4 address
};

typedef char PrinterRecord[PRINTER_RECORD_SIZE];
typedef char BatchEntry[BATCH_ENTRY_SIZE];
typedef char ReplyRecord[REPLY_RECORD_SIZE];
typedef char FreeAddress[FREE_ADDRESS_SIZE];

/// The library's three operations. The object has no state: every call starts and ends
/// everything it uses.
///
/// How discovery and assignment listen: answers are read during the 500 ms window and then
/// while more are queued, but the reading ends at the latest 250 ms after the window, even when
/// answers keep arriving. Answers sent to this PC's address and those broadcast to the port on
/// its adapter are both read. A zero-length datagram or one over 1024 bytes is skipped (and
/// named in the trace); it does not end the reading.
class QUORVEX_CORE_API CQuorvexDLL {
  public:
    CQuorvexDLL();
    CQuorvexDLL& operator=(const CQuorvexDLL&);

    /// Broadcasts the discovery request, listens for the 500 ms window and fills one
    /// PrinterRecord per printer, in the order of their first answers.
    /// *count: slots on entry, records filled on return.
    int fnGetPrinterInfo(char (*records)[46], int* count);

    /// Sends every non-empty BatchEntry of the first *count slots to its printer by MAC, with
    /// the given gateway and mask, or with the mask and gateway of this PC's adapter when either
    /// is null. Collects the replies; *count receives the number stored.
    int fnBatchSetAddr(char (*entries)[35], int* count, char (*replies)[46], char* gateway, char* mask);

    /// Lists the addresses of this PC's /24 that nobody answers for by ARP.
    /// *count must be at least 255 on entry; it receives the number of addresses filled.
    int fnGetOfflineAddr(char (*addresses)[16], int* count);

  private:
    /// Hexadecimal text to bytes: returns the number of bytes written to `bytes` (at most
    /// strlen(text)), or -1 at the first character that is not a hexadecimal digit.
    int Str2Hex(char* text, char* bytes);
    /// Value 0..15 of one hexadecimal digit, 16 for any other character.
    char HexChar(char digit);
};
