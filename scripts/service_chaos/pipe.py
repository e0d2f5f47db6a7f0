"""The service's pipe as a client speaks it: a SOCK_SEQPACKET socket, one frame a message
("DVDS", the payload's length as LE 32-bit, the JSON payload {id, op, args})."""
import json
import socket
import struct

from .common import MAGIC, MAX_PAYLOAD


def accepts(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    try:
        s.settimeout(1.0)
        s.connect(path)
        return True
    except OSError:
        return False
    finally:
        s.close()


def frame(payload):
    data = json.dumps(payload, ensure_ascii=False).encode("utf-8")
    return MAGIC + struct.pack("<I", len(data)) + data


def unframe(message):
    if len(message) < 8 or message[:4] != MAGIC:
        raise ValueError("bad frame head")
    (length,) = struct.unpack("<I", message[4:8])
    if length > MAX_PAYLOAD or 8 + length > len(message):
        raise ValueError("bad frame length")
    return json.loads(message[8:8 + length].decode("utf-8"))


def call(path, payload, timeout):
    """One request on a connection of its own: ('ok'|'fail', reply), ('noconn'|'notsent', None) when
    it never reached the service, ('eof'|'timeout'|'bad', None) when it did and no answer came."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    with s:
        s.settimeout(2.0)
        try:
            s.connect(path)
        except OSError:
            return "noconn", None
        s.settimeout(timeout)
        try:
            s.send(frame(payload))
        except socket.timeout:
            return "notsent", None
        except OSError:
            # The server may have answered and closed before the request came.
            pass
        try:
            try:
                message = s.recv(MAX_PAYLOAD + 16)
            except ConnectionResetError:
                message = s.recv(MAX_PAYLOAD + 16, socket.MSG_DONTWAIT)
        except socket.timeout:
            return "timeout", None
        except OSError:
            return "eof", None
        if not message:
            return "eof", None
        try:
            reply = unframe(message)
        except (ValueError, UnicodeDecodeError):
            return "bad", None
        return ("ok" if reply.get("ok") is True else "fail"), reply
