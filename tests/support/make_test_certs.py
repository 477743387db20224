#!/usr/bin/env python3
"""Makes a throw-away certificate authority and server certificates for the https tests, in the
folder given (made at test time; nothing of value):

  ca.pem                          the authority the program is told to trust (QUILLON_CA_FILE)
  server.pem, server.key          for 127.0.0.1 and localhost, valid now
  wrong-name.pem, wrong-name.key  valid now, but for another name (other.example)
  expired.pem, expired.key        for 127.0.0.1 and localhost, expired yesterday
  untrusted.pem, untrusted.key    for 127.0.0.1, issued by another authority
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

NOW = datetime.datetime.now(datetime.timezone.utc)
DAY = datetime.timedelta(days=1)


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def authority(title):
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder().subject_name(name(title)).issuer_name(name(title))
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(NOW - DAY).not_valid_after(NOW + 30 * DAY)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False,
                                         False), critical=True)
            .sign(key, hashes.SHA256()))
    return key, cert


def leaf(ca_key, ca_cert, names, not_before, not_after):
    key = ec.generate_private_key(ec.SECP256R1())
    alternatives = [x509.IPAddress(ipaddress.ip_address(n)) if n[0].isdigit() else
                    x509.DNSName(n) for n in names]
    cert = (x509.CertificateBuilder().subject_name(name(names[0]))
            .issuer_name(ca_cert.subject).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(not_before).not_valid_after(not_after)
            .add_extension(x509.SubjectAlternativeName(alternatives), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .sign(ca_key, hashes.SHA256()))
    return key, cert


def write(folder, stem, key, cert):
    with open(os.path.join(folder, stem + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    if key is not None:
        with open(os.path.join(folder, stem + ".key"), "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM,
                                      serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    ca_key, ca_cert = authority("QUILLON test authority")
    write(folder, "ca", None, ca_cert)
    local = ["127.0.0.1", "localhost"]
    write(folder, "server", *leaf(ca_key, ca_cert, local, NOW - DAY, NOW + 30 * DAY))
    write(folder, "wrong-name", *leaf(ca_key, ca_cert, ["other.example"], NOW - DAY,
                                      NOW + 30 * DAY))
    write(folder, "expired", *leaf(ca_key, ca_cert, local, NOW - 30 * DAY, NOW - DAY))
    other_key, other_cert = authority("Some other authority")
    write(folder, "untrusted", *leaf(other_key, other_cert, local, NOW - DAY, NOW + 30 * DAY))
    return 0


if __name__ == "__main__":
    sys.exit(main())
