/*
 * qmUSB: commands for the QM520-USB positioning controller.
 *
 * Each call sends one command packet to the controller, reads its reply and judges the
 * reply's status byte. Failures are shown to the user in a message box captioned "qmUSB"
 * (on Windows always; on Linux, in a program without a window, one line "qmUSB: <text>" on
 * stderr) and the call returns QMUSB_FAILED. Output arguments are written only when a call succeeds; the caller provides
 * and frees their storage, and the library does not check the pointers.
 *
 * Calls are synchronous and may come from several threads and programs at once: each call holds
 * the controller's lock from its command packet to its reply, so callers take turns (threads of
 * a program in the order they called) and never get each other's replies. A caller that cannot
 * have the lock within the transfer timeout (QM520_USB_TIMEOUT_MS, default 3000 ms) because
 * another program keeps the controller, an update say, fails with "Error code = 170" and
 * QMUSB_FAILED; nothing was sent. The controller choice (qmDevice) is one for the whole
 * process, shared by its threads. A call lets go of the controller before it shows a message,
 * so a call made from inside that message (a timer or window handler running in its loop)
 * behaves as any other. Between two calls the library holds no claim on the controller (on
 * Linux it keeps the device file open, which stops no one), so other programs may use the
 * controller then.
 *
 * What a host may rely on, and where:
 * - Linux and Windows: threads and programs take turns as above (Linux: a lock on the
 *   controller's own device node, /dev/bus/usb/BBB/DDD; Windows: the named mutex
 *   "Global\qm520-usb-2qm5s-N"). The kernel, or Windows, lets go of it when a program ends,
 *   however it ends.
 * - Linux: a reply left behind by a call that did not finish (it timed out, or its program was
 *   killed or crashed between packet and reply) is dropped before the next command from any
 *   program, never taken for that command's reply. A reply later still than the next command
 *   cannot be told from that command's own.
 * - Windows, a controller bound to WinUSB (used when the driver's link below does not open):
 *   such a reply is dropped before the next command of any user's program, as on Linux: the
 *   mark that says a reply is owed is a file in %ProgramData% that every user may write, and a
 *   program that was waiting for the controller when the caller's program ended also learns it
 *   from the named mutex, which Windows hands over as abandoned.
 * - Windows, the chip maker's driver (the link \\.\2qm5s-N): the driver gives no way to bound a
 *   read, so the library cannot drain anything safely on that route: a caller killed between
 *   its packet and its reply can leave that reply for the next call there, from any program,
 *   which then takes it for its own. Do not kill a host in the middle of a call on that route.
 * - Linux: a reply longer than its command's fails with "Error code = 234"; a controller
 *   unplugged between packet and reply with "Error code = 1167". On Windows these codes are the
 *   driver's own.
 * - The program path that the updater reads its files beside: up to 4095 characters on Linux,
 *   259 (MAX_PATH) on Windows.
 *
 * Every reply has a fixed size: one byte, or eight for qmQuery and qmRdEeprom. A shorter reply
 * fails the call with "Error code = 24" and a longer one with "Error code = 234", both
 * QMUSB_FAILED with the output arguments untouched: no byte that did not come for this command
 * is ever handed over. (A short reply whose status byte is 0x0D or 0x11 shows that status's
 * message instead of the error code.)
 *
 * Link with -lqmusb (pkg-config --cflags --libs qmusb); on Windows with qmUSB.lib, or load
 * qmUSB.dll and bind each function by its name or its ordinal (given below).
 */
#ifndef QMUSB_H
#define QMUSB_H

#include <stdint.h>

#if defined(_WIN32)
#define QMUSB_CALL __cdecl
#define QMUSB_API
#else
#define QMUSB_CALL
#define QMUSB_API __attribute__((visibility("default")))
#endif

/* Results. */
#define QMUSB_OK 0                 /* the command succeeded */
#define QMUSB_NO_SUCH_CONTROLLER 2 /* qmDevice: no controller answers to that instance */
#define QMUSB_FAILED 4             /* link not opened, transfer failed, the controller refused, or
                                      it stayed busy with another caller ("Error code = 170") */
#define QMUSB_REFUSED 5            /* qmDevice: instance number above 64 */

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinal 1. Sends the low byte of value and stores the controller's one-byte answer,
 * zero-extended, in *echo. */
QMUSB_API int16_t QMUSB_CALL qmEcho(int16_t value, int16_t* echo);

/* Ordinal 2. Reads the controller's eight-byte information block into info[0..7], one byte
 * per element, zero-extended. info[6] and info[7] are the firmware's major and minor version;
 * info[0] is also the reply's status byte. */
QMUSB_API int16_t QMUSB_CALL qmQuery(int16_t info[8]);

/* Ordinal 3. Resets the controller. */
QMUSB_API int16_t QMUSB_CALL qmReset(void);

/* Ordinal 4. Makes the current position the zero. */
QMUSB_API int16_t QMUSB_CALL qmZero(void);

/* Ordinal 5. Moves one step down. */
QMUSB_API int16_t QMUSB_CALL qmStepDn(void);

/* Ordinal 6. Moves one step up. */
QMUSB_API int16_t QMUSB_CALL qmStepUp(void);

/* Ordinal 7. Goes to a position; only the low byte of position is sent. */
QMUSB_API int16_t QMUSB_CALL qmGoto(int16_t position);

/* Ordinal 8. Writes the low bytes of values[0..7] into the controller's eight-byte user
 * EEPROM area. */
QMUSB_API int16_t QMUSB_CALL qmWrEeprom(const int16_t values[8]);

/* Ordinal 9. Reads the controller's eight-byte user EEPROM area into data[0..7], one byte per
 * element, zero-extended; data[0] is also the reply's status byte. */
QMUSB_API int16_t QMUSB_CALL qmRdEeprom(int16_t data[8]);

/* Ordinal 10. Chooses the controller every later call addresses: 0 is the first attached
 * controller, up to 64. Returns QMUSB_REFUSED (nothing changes) for an instance above 64.
 * Otherwise the choice is made, and stays made, whether or not the controller is there; the
 * result is QMUSB_OK when it answers an open and QMUSB_NO_SUCH_CONTROLLER when not (no
 * message is shown). Negative instances are not refused: the instance is taken modulo 256, so
 * -256 to -192 select controllers 0 to 64 as 0 to 64 do (-256 is controller 0), and every other
 * negative instance names no controller: the result is QMUSB_NO_SUCH_CONTROLLER and every later
 * command fails to open until another qmDevice call. */
/* qmDevice's test open holds the chosen controller's lock too: when another program keeps that
 * controller for the whole timeout, it shows "Error code = 170" and returns QMUSB_FAILED; the
 * choice is made all the same, unless the other threads of this process kept the library busy
 * for the whole timeout, in which case nothing changes. */
QMUSB_API int16_t QMUSB_CALL qmDevice(int16_t instance);

#ifdef __cplusplus
}
#endif

#endif /* QMUSB_H */
