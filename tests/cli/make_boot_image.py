#!/usr/bin/env python3
"""Makes an FX2 EEPROM boot image (0xC2) from firmware in Intel HEX or a raw binary (loaded at 0),
as a lab makes one from a firmware it has: the header with the ids and config byte, one load
record per run of contiguous bytes (at most 1023 bytes each), and the closing record that writes
0 to CPUCS (0xE600).

  make_boot_image.py [--ids VVVV:PPPP[:DDDD]] [--config 0xNN] IN.hex|IN.bin OUT.iic
"""
import argparse
import sys

MAX_RECORD = 1023
CPUCS = 0xE600


def read_hex(path):
    memory = {}
    upper = 0
    with open(path) as text:
        for number, line in enumerate(text, 1):
            line = line.strip()
            if not line:
                continue
            if not line.startswith(':'):
                sys.exit(f'{path}:{number}: not an Intel HEX record')
            raw = bytes.fromhex(line[1:])
            if sum(raw) & 0xFF:
                sys.exit(f'{path}:{number}: checksum')
            count, address, kind = raw[0], raw[1] << 8 | raw[2], raw[3]
            data = raw[4:4 + count]
            if kind == 0:
                for i, value in enumerate(data):
                    memory[upper + address + i] = value
            elif kind == 1:
                break
            elif kind == 4:
                upper = (data[0] << 8 | data[1]) << 16
            elif kind == 2:
                upper = (data[0] << 8 | data[1]) << 4
    return memory


def read_firmware(path):
    if path.endswith(('.hex', '.ihx')):
        return read_hex(path)
    with open(path, 'rb') as raw:
        return dict(enumerate(raw.read()))


def runs(memory):
    """(address, bytes) for each run of contiguous addresses, split at MAX_RECORD."""
    out = []
    for address in sorted(memory):
        if out and out[-1][0] + len(out[-1][1]) == address and len(out[-1][1]) < MAX_RECORD:
            out[-1][1].append(memory[address])
        else:
            out.append((address, bytearray([memory[address]])))
    return out


def boot_image(memory, vendor, product, device, config):
    image = bytearray([0xC2, vendor & 0xFF, vendor >> 8, product & 0xFF, product >> 8,
                       device & 0xFF, device >> 8, config])
    for address, data in runs(memory):
        if address > 0xFFFF:
            sys.exit(f'a byte at 0x{address:X} is beyond the chip\'s 64 KiB')
        image += len(data).to_bytes(2, 'big') + address.to_bytes(2, 'big') + data
    image += (0x8000 | 1).to_bytes(2, 'big') + CPUCS.to_bytes(2, 'big') + b'\0'
    return image


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--ids', default='04b4:8613:0001')
    parser.add_argument('--config', default='0x00')
    parser.add_argument('firmware')
    parser.add_argument('image')
    args = parser.parse_args()
    ids = [int(part, 16) for part in args.ids.split(':')] + [1]
    image = boot_image(read_firmware(args.firmware), ids[0], ids[1], ids[2], int(args.config, 0))
    with open(args.image, 'wb') as out:
        out.write(image)


if __name__ == '__main__':
    main()
