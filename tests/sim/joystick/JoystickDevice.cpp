/*
 * Simulates the joystick's request and reply protocol over eight-byte payloads. answer unpacks a
 * request and dispatch routes it by command to a handler, and reply packs the result. The state is
 * shared across calls: working and saved parameter slots for each sensor, the selected sensor, the
 * mode, a profile table per axis, an open profile session and the progress of a compensation
 * build. The stick moves from operation to programming by a ping, and to exchange while a session
 * is open, so sessions and compensation need a ping first. broadcasts builds periodic frames from
 * the same state.
 */
#include "JoystickDevice.h"

#include <bit>

using namespace SimProtocol;

namespace {

constexpr int RawGain = 12;     // slot 7 counts per stick step
constexpr int ReadingGain = 2;  // broadcast reading counts per stick step

// Split a value into the big-endian byte pair that every reply field uses: hi(0x1234) is 0x12 and
// lo is 0x34.
quint8 hi(int v) { return quint8(v >> 8); }
quint8 lo(int v) { return quint8(v); }

// Sign byte (bit 0 set: negative) and magnitude; sign 255 for an axis the joystick lacks.
void putSignMagnitude(Payload &data, int axis, std::optional<int> value)
{
    data[2 * axis] = !value ? 0xFF : *value < 0 ? 0x01 : 0x00;
    // Magnitudes above 255 are capped to fit one byte: -300 gives sign 0x01 and magnitude 255.
    data[2 * axis + 1] = !value ? 0x00 : quint8(qMin(qAbs(*value), 255));
}

// Profile values travel as 0..511. A negative v becomes 256 - v, so -1 is 257 and -255 is 511, and
// decodeProfileValue undoes this (257 gives -1).
int encodeProfileValue(int v) { return v < 0 ? -v + 256 : v; }
int decodeProfileValue(int v) { return v > 255 ? 256 - v : v; }

// A joystick as delivered: its sensors read 512 at rest.
std::array<int, SlotCount> powerOnSlots(int restVoq)
{
    std::array<int, SlotCount> values{};
    values[1] = 208;     // clamp low, 0.5 V
    values[2] = 1875;    // clamp high, 4.5 V
    values[VoqSlot] = restVoq;
    values[4] = 2048;    // sensitivity
    values[5] = 2 * 8;   // filter 2, range 0
    values[11] = 6;      // TC
    values[12] = 14;     // TCSQ
    return values;
}

} // namespace

JoystickDevice::JoystickDevice(const JoystickSettings &settings) : config(settings)
{
    // Only one or two sensors per axis are modelled, and any other count is clamped into that
    // range.
    config.sensorsPerAxis = qBound(1, config.sensorsPerAxis, 2);
    // Sensors are numbered in axis order and, with two per axis, in pairs. Absent axes get no
    // sensors, which moves the numbers of later axes down.
    for (int axis = 0; axis < AxisCount; ++axis) {
        if (!hasAxis(axis))
            continue;
        for (int k = 0; k < config.sensorsPerAxis; ++k)
            sensors.push_back({axis, k});
    }
    // Every sensor starts from the same delivered slots. Reads and writes touch working until a
    // save copies it to saved.
    saved.assign(sensors.size(), powerOnSlots(config.restVoq));
    working = saved;
    limitTable.resize(sensors.size());
    for (int axis = 0; axis < AxisCount; ++axis) {
        // Profiles longer than ProfileSize are cut and their values clamped to -255..255 once
        // here, so output can index them unchecked.
        QList<int> table = config.profile[axis].mid(0, ProfileSize);
        for (int &v : table)
            v = qBound(-255, v, 255);
        profiles[axis] = table;
    }
    powerOn();
}

void JoystickDevice::powerOn()
{
    // Power-on reloads the saved slots, so parameter writes that were not followed by a save are
    // lost.
    working = saved;
    currentMode = MODE_OPERATION;
    selected = -1;
    pingWindowOpen = true;
    pingsRefused = 0;
    // currentMode is already operation at this point, so endSession only clears the session
    // fields.
    endSession();
    compensating = false;
    buildingAxis = -1;
    sections = 0;
}

bool JoystickDevice::hasAxis(int axis) const
{
    return axis >= 0 && axis < AxisCount && (config.axesMask >> axis & 1);
}

int JoystickDevice::axisOfSensor(int sensor) const
{
    return hasSensor(sensor) ? sensors[sensor].axis : -1;
}

int JoystickDevice::parameter(int sensor, int slot) const
{
    if (!hasSensor(sensor) || slot < 0 || slot >= SlotCount)
        return 0;
    // The raw slot is never stored: it is worked out from the stick each time it is read.
    return slot == RawSlot ? rawSlotValue(sensor) : working[sensor][slot];
}

int JoystickDevice::savedParameter(int sensor, int slot) const
{
    if (!hasSensor(sensor) || slot < 0 || slot >= SlotCount)
        return 0;
    return saved[sensor][slot];
}

void JoystickDevice::setParameter(int sensor, int slot, int value)
{
    // Stored values are masked to 16 bits, the width of a reply field.
    if (hasSensor(sensor) && slot >= 0 && slot < SlotCount)
        working[sensor][slot] = value & 0xFFFF;
}

QList<int> JoystickDevice::storedProfile(int axis) const
{
    return axis >= 0 && axis < AxisCount ? profiles[axis] : QList<int>();
}

std::optional<JoystickLimits> JoystickDevice::limits(int sensor) const
{
    return hasSensor(sensor) ? limitTable[sensor] : std::nullopt;
}

int JoystickDevice::compensationResult(int axis) const
{
    return axis >= 0 && axis < AxisCount ? compensationResults[axis] : 0;
}

void JoystickDevice::setStick(const StickPosition &position)
{
    // Positions are clamped to -255..255, the range that output, reading and the section bands
    // rely on.
    for (int k = 0; k < AxisCount; ++k)
        stickPosition[k] = qBound(-255, position[k], 255);
}

int JoystickDevice::output(int axis) const
{
    if (axis < 0 || axis >= AxisCount)
        return 0;
    const int input = stickPosition[axis];
    const QList<int> &table = profiles[axis];
    // The table is indexed from the full-left end: -255 reads entry 0, 0 reads entry 255 and 255
    // reads entry 510. An empty or too-short table passes the stick position through unchanged.
    const int entry = input + 255;
    return entry < table.size() ? table[entry] : input;
}

int JoystickDevice::reading(int sensor) const
{
    if (!hasSensor(sensor))
        return 0;
    const Sensor &s = sensors[sensor];
    // The second sensor of a pair reads the mirror image of the first.
    const int direction = s.pairIndex == 0 ? 1 : -1;
    // A VOQ away from its rest value shifts the centre by VoqGain per count, capped at VoqReach
    // either way. With VOQ at rest, stick 100 reads 712 on the first sensor and 312 on the second.
    const int centre = 512 + qBound(-VoqReach, VoqGain * (working[sensor][VoqSlot] - config.restVoq), VoqReach);
    return qBound(0, centre + direction * ReadingGain * stickPosition[s.axis], 1023);
}

int JoystickDevice::rawSlotValue(int sensor) const
{
    if (!hasSensor(sensor))
        return 0;
    const Sensor &s = sensors[sensor];
    // At most 12 * 255 = 3060 counts either way, which fits the 13 magnitude bits. For example,
    // -12 gives 0x2000 | 8179, which is 0x3FF3.
    const int value = (s.pairIndex == 0 ? 1 : -1) * RawGain * stickPosition[s.axis];
    // Ones' complement in 14 bits: bit 13 the sign, 0x3FFE is -1.
    return value >= 0 ? value : 0x2000 | (8191 + value);
}

quint8 JoystickDevice::sensorStatus() const
{
    // The status byte carries the selected sensor: STATUS_SENSOR_OK for sensor 0, and one more for
    // each later index.
    return selected < 0 ? STATUS_NO_ACTIVE_SENSOR : quint8(STATUS_SENSOR_OK + selected);
}

SimProtocol::Payload JoystickDevice::reply(const Request &r, quint16 pair, quint16 value,
                                                quint8 status, quint8 extra)
{
    // Every reply echoes the command and arg bytes, then pair and value big-endian, then status
    // and an extra byte.
    return {r.command, r.arg, hi(pair), lo(pair), hi(value), lo(value), status, extra};
}

SimProtocol::Payload JoystickDevice::refused(const Request &r, quint8 extra) const
{
    return reply(r, 0xFFFF, 0xFFFF, STATUS_REFUSED, extra);
}

std::optional<SimProtocol::Payload> JoystickDevice::answer(const Payload &request)
{
    // The silent fault leaves every request unanswered.
    if (config.faults.silent)
        return std::nullopt;
    // Bytes 2-3 and 4-5 are read big-endian as value1 and value2.
    const Request r{request[0], request[1], quint16(request[2] << 8 | request[3]),
                    quint16(request[4] << 8 | request[5])};
    std::optional<Payload> out = dispatch(r);
    // The wrongEcho fault changes only the echoed arg byte, after the reply has been built
    // normally.
    if (out && config.faults.wrongEcho)
        (*out)[1] = quint8((*out)[1] + 1);
    return out;
}

std::optional<SimProtocol::Payload> JoystickDevice::dispatch(const Request &r)
{
    switch (r.command) {
    case CMD_SELECT_SENSOR: return selectSensor(r);
    case CMD_READ_PARAM: return readParameter(r);
    case CMD_WRITE_PARAM: return writeParameter(r);
    case CMD_SAVE: return save(r);
    case CMD_COMPENSATION_MODE: return enterCompensationMode(r);
    case CMD_PING: return ping(r);
    case CMD_EXIT_PROGRAMMING: return exitProgramming(r);
    case CMD_OPEN_SESSION: return openSession(r);
    case CMD_CLOSE_SESSION: return closeSession(r);
    case CMD_PROFILE_ENTRY: return profileEntry(r);
    case CMD_BUILD_COMPENSATION: return buildCompensation(r);
    case CMD_SET_LIMITS: return setLimits(r);
    default: return refused(r, CODE_UNSUPPORTED_COMMAND);
    }
}

SimProtocol::Payload JoystickDevice::selectSensor(const Request &r)
{
    // value2 0xFF asks for the number of sensors instead of selecting one. The reportedSensorCount
    // fault replaces the true count when it is zero or more.
    if (r.value2 == 0xFF) {
        const int count = config.faults.reportedSensorCount >= 0 ? config.faults.reportedSensorCount
                                                                 : sensorCount();
        return reply(r, 0xFFFF, 0x00FF, STATUS_AXIS_OK, quint8(count));
    }
    // An unknown index leaves the previous selection in place.
    if (!hasSensor(r.value2))
        return reply(r, 0xFFFF, r.value2, STATUS_UNSUPPORTED_SENSOR, lo(r.value2));
    selected = r.value2;
    return reply(r, 0xFFFF, r.value2, sensorStatus(), selectedByte());
}

SimProtocol::Payload JoystickDevice::readParameter(const Request &r)
{
    // Firmware and configuration identification need no selected sensor and skip the slot checks.
    if (r.arg == ID_FIRMWARE || r.arg == ID_CONFIGURATION)
        return identification(r);
    if (selected < 0)
        return reply(r, r.arg, 0, STATUS_NO_ACTIVE_SENSOR, NO_SENSOR);
    if (r.arg >= SlotCount)
        return reply(r, r.arg, 0, STATUS_INVALID, selectedByte());
    return reply(r, r.arg, quint16(parameter(selected, r.arg)), sensorStatus(), selectedByte());
}

SimProtocol::Payload JoystickDevice::identification(const Request &r) const
{
    if (r.arg == ID_FIRMWARE) {
        const FirmwareVersion &f = config.firmware;
        return {r.command, r.arg, f.release, f.letter, f.revision, f.build, STATUS_AXIS_OK, 0xFF};
    }
    // Bit 7 comes from eStop, bit 6 from piNet, and bit 0 is set when each axis has two sensors.
    const quint8 flags = (config.eStop ? 0x80 : 0) | (config.piNet ? 0x40 : 0)
                         | (config.sensorsPerAxis == 2 ? 0x01 : 0);
    return {r.command, r.arg, flags, config.axesMask, config.buttonsMask, config.inputsMask,
            STATUS_AXIS_OK, 0xFF};
}

SimProtocol::Payload JoystickDevice::writeParameter(const Request &r)
{
    if (selected < 0)
        return reply(r, r.arg, 0, STATUS_NO_ACTIVE_SENSOR, NO_SENSOR);
    // The raw slot is read-only, because its value comes from the stick.
    if (r.arg >= SlotCount || r.arg == RawSlot)
        return reply(r, r.arg, 0, STATUS_INVALID, selectedByte());
    // A refused write tells what the joystick still holds.
    if (config.faults.writeError)
        return reply(r, r.arg, quint16(working[selected][r.arg]), config.faults.writeError,
                     selectedByte());
    // A VOQ beyond the output's reach is held at the nearest one within it; the reply tells which.
    const int value = r.arg == VoqSlot ? heldVoq(r.value2) : r.value2;
    working[selected][r.arg] = value;
    return reply(r, r.arg, quint16(value), sensorStatus(), selectedByte());
}

int JoystickDevice::heldVoq(int written) const
{
    // The bounds are restVoq minus and plus VoqSpan, kept within 0..0xFFFF.
    return qBound(qMax(0, config.restVoq - VoqSpan), written, qMin(0xFFFF, config.restVoq + VoqSpan));
}

SimProtocol::Payload JoystickDevice::save(const Request &r)
{
    // The saveError fault is reported even when no sensor is selected, because it is checked
    // before that.
    if (config.faults.saveError)
        return reply(r, 0xFFFF, 0xFFFF, config.faults.saveError, selectedByte());
    if (selected < 0)
        return reply(r, 0xFFFF, 0xFFFF, STATUS_NO_ACTIVE_SENSOR, NO_SENSOR);
    // A save copies the working slots of every sensor, not only those of the selected one.
    saved = working;
    ++saves;
    return reply(r, 0xFFFF, 0xFFFF, sensorStatus(), selectedByte());
}

SimProtocol::Payload JoystickDevice::enterCompensationMode(const Request &r)
{
    // Compensation can only be entered outside operation mode, so a ping must come first.
    if (config.faults.refuseCompensationMode || currentMode == MODE_OPERATION)
        return refused(r, CODE_DENIED);
    compensating = true;
    return reply(r, 0xFFFF, 0xFFFF, sensorStatus(), selectedByte());
}

SimProtocol::Payload JoystickDevice::ping(const Request &r)
{
    if (currentMode == MODE_OPERATION) {
        // Only a joystick that has just been switched on can be caught.
        if (!pingWindowOpen)
            return refused(r, CODE_DENIED);
        const JoystickFaults &f = config.faults;
        // A negative pingRefusals refuses every ping. Otherwise only the first pingRefusals pings
        // are refused: with 2, the third ping enters programming. powerOn resets the count.
        if (f.pingRefusal && (f.pingRefusals < 0 || pingsRefused < f.pingRefusals)) {
            ++pingsRefused;
            return refused(r, f.pingRefusal);
        }
        currentMode = MODE_PROGRAMMING;
    }
    // Outside operation mode a ping only answers, so repeating it changes nothing.
    return reply(r, 0xFFFF, 0xFFFF, STATUS_AXIS_OK, CODE_ENTRIES);
}

SimProtocol::Payload JoystickDevice::exitProgramming(const Request &r)
{
    // Leaving programming drops any open session and any table being built.
    endSession();
    compensating = false;
    buildingAxis = -1;
    currentMode = MODE_OPERATION;
    return reply(r, 0xFFFF, 0xFFFF, STATUS_AXIS_OK, 0xFF);
}

void JoystickDevice::endSession()
{
    session = Session::None;
    sessionAxis = -1;
    cursor = 0;
    upload.clear();
    // Only the exchange mode of an open session falls back; operation and programming stay as they
    // were.
    if (currentMode == MODE_EXCHANGE)
        currentMode = MODE_PROGRAMMING;
}

SimProtocol::Payload JoystickDevice::openSession(const Request &r)
{
    if (config.faults.denySessions || currentMode == MODE_OPERATION)
        return refused(r, CODE_DENIED);
    // value2 sets the direction: 1 reads the axis's profile and 2 writes a new one.
    if (!hasAxis(r.arg) || (r.value2 != 1 && r.value2 != 2))
        return reply(r, 0xFFFF, 0xFFFF, STATUS_INVALID, 0xFF);
    endSession();
    if (r.value2 == 1) {
        // An empty profile has nothing to read, so the reply says so and no session opens.
        if (profiles[r.arg].isEmpty())
            return reply(r, 0, 0, STATUS_AXIS_OK, CODE_EMPTY);
        session = Session::Reading;
    } else {
        session = Session::Writing;
    }
    sessionAxis = r.arg;
    currentMode = MODE_EXCHANGE;
    // The pair field gives the last index: size - 1 for a read and ProfileSize - 1 for a write.
    const int last = session == Session::Reading ? profiles[r.arg].size() - 1 : ProfileSize - 1;
    return reply(r, quint16(last), r.value2, STATUS_AXIS_OK, CODE_ENTRIES);
}

SimProtocol::Payload JoystickDevice::closeSession(const Request &r)
{
    endSession();
    return reply(r, 0xFFFF, 0xFFFF, STATUS_AXIS_OK, 0xFF);
}

SimProtocol::Payload JoystickDevice::profileEntry(const Request &r)
{
    if (currentMode == MODE_OPERATION)
        return refused(r, CODE_DENIED);
    if (session == Session::None) {
        // An entry asked for outside a session opens one for reading.
        if (!hasAxis(r.arg) || profiles[r.arg].isEmpty())
            return refused(r, CODE_EMPTY);
        session = Session::Reading;
        sessionAxis = r.arg;
        currentMode = MODE_EXCHANGE;
        // This reply gives the last index and CODE_EMPTY rather than an entry. Later entry
        // requests read from the cursor.
        return reply(r, quint16(profiles[r.arg].size() - 1), 1, STATUS_AXIS_OK, CODE_EMPTY);
    }
    // A request for another axis is rejected without ending the session.
    if (r.arg != sessionAxis)
        return reply(r, 0xFFFF, 0xFFFF, STATUS_INVALID, 0xFF);
    return session == Session::Reading ? readEntry(r) : writeEntry(r);
}

SimProtocol::Payload JoystickDevice::readEntry(const Request &r)
{
    const QList<int> &table = profiles[sessionAxis];
    const int last = table.size() - 1;
    // value1 and value2 both 0x00FF finish early and repeat the last entry sent. For a three-entry
    // table, entries 0 and 1 reply CODE_ENTRIES, and entry 2 replies CODE_LAST_ENTRY and ends the
    // session.
    const bool finish = r.value1 == 0x00FF && r.value2 == 0x00FF;
    const int index = finish ? qBound(0, cursor - 1, last) : cursor;
    const Payload out = reply(r, quint16(index), quint16(encodeProfileValue(table[index])),
                              STATUS_AXIS_OK, finish || index == last ? CODE_LAST_ENTRY : CODE_ENTRIES);
    if (finish || index == last)
        endSession();
    else
        ++cursor;
    return out;
}

SimProtocol::Payload JoystickDevice::writeEntry(const Request &r)
{
    // value1 0xFFFF ends the upload. Any other request carries one encoded value in value2, so
    // anything above 511 is rejected unstored.
    const bool finish = r.value1 == 0xFFFF;
    if (!finish && r.value2 > 511)
        return reply(r, quint16(upload.size()), r.value2, STATUS_INVALID, 0xFF);
    if (!finish)
        upload.append(decodeProfileValue(r.value2));
    // The reply echoes the value just stored. On finish it echoes the last value stored, or index
    // 0 and value 0 when none was stored.
    const int index = finish ? qMax(0, upload.size() - 1) : upload.size() - 1;
    const quint16 value = quint16(upload.isEmpty() ? 0 : encodeProfileValue(upload[index]));
    const bool last = finish || upload.size() == ProfileSize;
    const Payload out = reply(r, quint16(index), value, STATUS_AXIS_OK,
                              last ? CODE_LAST_ENTRY : CODE_ENTRIES);
    if (last) {
        // Finishing with no values leaves the old profile in place.
        if (!upload.isEmpty())
            profiles[sessionAxis] = upload;
        endSession();
    }
    return out;
}

std::optional<SimProtocol::Payload> JoystickDevice::buildCompensation(const Request &r)
{
    if (!compensating)
        return refused(r, CODE_DENIED);
    if (!hasAxis(r.arg))
        return reply(r, 0xFFFF, 0xFFFF, STATUS_TABLE_FAILED, r.arg);
    // The request is kept so the eventual reply can echo it, and the mask starts empty at the
    // stick's current section.
    buildingAxis = r.arg;
    buildRequest = r;
    sections = 0;
    lastSection = -1;
    markSection();
    // The reply comes when the stick has passed every section.
    return advanceCompensation();
}

void JoystickDevice::markSection()
{
    // The stick passes every section between where it was and where it is.
    auto section = [](int position) { return qMin((position + 255) * 16 / 511, 15); };
    // The bands split -255..255 into 16: -255 is section 0, 0 is section 7 ((0 + 255) * 16 / 511 =
    // 7), and 255 is section 15 through the qMin cap.
    const int now = section(stickPosition[buildingAxis]);
    const int before = lastSection < 0 ? now : lastSection;
    // A jump from section 2 to section 9 between two calls marks sections 2 through 9, so a fast
    // sweep still fills the mask.
    for (int k = qMin(now, before); k <= qMax(now, before); ++k)
        sections |= quint16(1u << k);
    lastSection = now;
}

std::optional<SimProtocol::Payload> JoystickDevice::advanceCompensation()
{
    // This returns nothing until all 16 bits of sections are set, and then returns the reply to
    // the saved request.
    if (buildingAxis < 0)
        return std::nullopt;
    markSection();
    if (sections != 0xFFFF)
        return std::nullopt;
    // The failCompensation fault still needs the full sweep; it only changes the final status.
    const quint8 status = config.faults.failCompensation ? STATUS_TABLE_FAILED : STATUS_TABLE_BUILT;
    compensationResults[buildingAxis] = status;
    buildingAxis = -1;
    compensating = false;
    return reply(buildRequest, 0xFFFF, 0xFFFF, status, buildRequest.arg);
}

SimProtocol::Payload JoystickDevice::setLimits(const Request &r)
{
    // The refuseLimits fault and an unknown sensor both reply STATUS_SENSOR_ISSUE and echo both
    // values.
    if (config.faults.refuseLimits || !hasSensor(r.arg))
        return reply(r, r.value1, r.value2, STATUS_SENSOR_ISSUE, r.arg);
    // value1 must be strictly above value2: 800, 200 is stored, while 200, 800 or two equal values
    // are rejected.
    if (r.value1 <= r.value2)
        return reply(r, r.value1, r.value2, STATUS_INVALID, r.arg);
    limitTable[r.arg] = JoystickLimits{r.value1, r.value2};
    return reply(r, r.value1, r.value2, STATUS_AXIS_OK, r.arg);
}

QList<JoystickBroadcast> JoystickDevice::broadcasts() const
{
    QList<JoystickBroadcast> frames;
    Payload mode{};
    // The mode frame is 0xFF throughout except for the mode in byte 4.
    mode.fill(0xFF);
    mode[4] = quint8(currentMode);
    frames.append({CODE_MODE, mode});

    Payload live{}, input{};
    for (int k = 0; k < AxisCount; ++k) {
        // The live frame carries outputs after the profile and the input frame carries the bare
        // stick. Absent axes read sign 0xFF.
        putSignMagnitude(live, k, hasAxis(k) ? std::optional(output(k)) : std::nullopt);
        putSignMagnitude(input, k, hasAxis(k) ? std::optional(stickPosition[k]) : std::nullopt);
    }
    // Input and button bits are masked to the ones the configuration says exist.
    live[6] = inputBits & config.inputsMask;
    live[7] = buttonBits & config.buttonsMask;
    input[6] = input[7] = 0xFF;
    frames.append({CODE_LIVE, live});
    frames.append({CODE_INPUT, input});

    // The readings of the selected sensor's place in its pair, for every axis.
    const bool odd = selected >= 0 && selected % 2 == 1;
    // The selected sensor's parity chooses the frame code and the place in each pair that is
    // reported. With one sensor per axis, every sensor has place 0, so first sensors are sent even
    // under the odd code.
    const int pairIndex = odd && config.sensorsPerAxis == 2 ? 1 : 0;
    Payload raw{};
    raw.fill(0);
    raw[6] = raw[7] = 0xFF;
    for (int s = 0; s < sensorCount(); ++s) {
        if (sensors[s].pairIndex != pairIndex)
            continue;
        // Each present axis puts its reading big-endian in bytes 2*axis and 2*axis+1, and absent
        // axes stay zero.
        raw[2 * sensors[s].axis] = hi(reading(s));
        raw[2 * sensors[s].axis + 1] = lo(reading(s));
    }
    frames.append({odd ? CODE_RAW_ODD : CODE_RAW_EVEN, raw});

    // The sections frame is sent only while a table is being built: the axis, the number of
    // sections passed, then the mask big-endian.
    if (buildingAxis >= 0) {
        const Payload progress{quint8(buildingAxis), quint8(std::popcount(sections)), hi(sections),
                               lo(sections), 0xFF, 0xFF, 0xFF, 0xFF};
        frames.append({CODE_SECTIONS, progress});
    }
    return frames;
}
