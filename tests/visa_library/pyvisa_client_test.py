"""Debian's pyvisa, a VISA client written elsewhere, drives libtk6v-visa-sim.so
through its own ctypes wrapper: the resource list, opening every kind of
resource, identification queries, attributes, closing, and the standard errors
for bad names and closed sessions.

Run by ctest with TK6V_VISA_SIM_LIBRARY and TK6V_CARRIER_SIM_LIBRARY naming the
libraries and TK6V_SIM_BENCH the bench file."""

import ctypes
import json
import os
import tempfile
import unittest

import pyvisa
from pyvisa import constants, errors

LIBRARY = os.environ["TK6V_VISA_SIM_LIBRARY"]
CARRIER_LIBRARY = os.environ["TK6V_CARRIER_SIM_LIBRARY"]
BENCH_FILE = os.environ["TK6V_SIM_BENCH"]
S = constants.StatusCode

# The state file the library keeps; never the one beside the bench in the sources.
_state_dir = tempfile.TemporaryDirectory(prefix="tk6v-pyvisa-")
os.environ["TK6V_SIM_STATE"] = os.path.join(_state_dir.name, "state.json")

with open(BENCH_FILE, encoding="utf-8") as f:
    BENCH = json.load(f)


def bench_resources():
    """(name, entry) of every resource, in the order the bench lists them."""
    out = []
    for crate in BENCH.get("crates", []):
        intf = crate.get("interface", "VXI")
        for device in crate["devices"]:
            default = "%s%d::%d::INSTR" % (intf, crate.get("board", 0), device["logicalAddress"])
            out.append((device.get("resource", default), dict(device, interface=intf, crate=crate)))
    for entry in BENCH.get("boxes", []) + BENCH.get("instruments", []):
        out.append((entry["resource"], entry))
    return out


# The class pyvisa picks for each interface's INSTR resources.
PYVISA_CLASSES = {
    "VXI": "VXIInstrument",
    "GPIB-VXI": "Resource",
    "GPIB": "GPIBInstrument",
    "ASRL": "SerialInstrument",
    "PXI": "PXIInstrument",
    "TCPIP": "TCPIPInstrument",
    "USB": "USBInstrument",
}
INTERFACE_TYPES = {"GPIB": 1, "VXI": 2, "GPIB-VXI": 3, "ASRL": 4, "PXI": 5, "TCPIP": 6, "USB": 7}


def first(predicate):
    return next((name, e) for name, e in bench_resources() if predicate(e))


class PyvisaClient(unittest.TestCase):
    def setUp(self):
        self.rm = pyvisa.ResourceManager(LIBRARY)

    def tearDown(self):
        self.rm.close()

    def assertVisaError(self, code, call, *args):
        with self.assertRaises(errors.VisaIOError) as raised:
            call(*args)
        self.assertEqual(raised.exception.error_code, code)

    def test_the_resource_list_is_the_benchs(self):
        names = tuple(name for name, _ in bench_resources())
        self.assertEqual(self.rm.list_resources(), names)
        self.assertEqual(self.rm.list_resources("VXI?*"), tuple(n for n in names if n.startswith("VXI")))
        self.assertEqual(self.rm.list_resources("NONE?*"), ())
        self.assertVisaError(S.error_invalid_expression, self.rm.list_resources, "[")

    def test_every_kind_of_resource_opens_and_closes(self):
        for name, entry in bench_resources():
            if not entry.get("opens", True):
                continue
            with self.subTest(name=name):
                info = self.rm.resource_info(name)
                self.assertEqual(info.resource_name, name)
                self.assertEqual(info.resource_class, "INSTR")
                self.assertEqual(int(info.interface_type), INTERFACE_TYPES[entry["interface"]])
                resource = self.rm.open_resource(name)
                self.assertEqual(type(resource).__name__, PYVISA_CLASSES[entry["interface"]])
                self.assertEqual(resource.resource_name, name)
                self.assertIn(resource, self.rm.list_opened_resources())
                resource.close()
                self.assertNotIn(resource, self.rm.list_opened_resources())

    def test_instruments_answer_the_identification_query(self):
        for name, entry in bench_resources():
            if entry.get("identification") is None or not entry.get("opens", True):
                continue
            with self.subTest(name=name):
                resource = self.rm.open_resource(name)
                self.assertEqual(resource.query("*IDN?"), entry["identification"] + "\n")
                resource.close()

    def test_a_device_without_messages_times_out(self):
        name, _ = first(lambda e: e["interface"] == "ASRL" and "identification" not in e and e.get("opens", True))
        resource = self.rm.open_resource(name, timeout=20)
        self.assertVisaError(S.error_timeout, resource.query, "*IDN?")
        resource.close()

    def test_a_long_reply_comes_in_pieces(self):
        name, entry = first(lambda e: e["interface"] == "USB")
        session, _ = self.rm.open_bare_resource(name)
        lib = self.rm.visalib
        lib.set_attribute(session, constants.VI_ATTR_TMO_VALUE, 20)
        lib.write(session, b"*idn?\r\n")
        head, status = lib.read(session, 5)
        self.assertEqual((head, status), (entry["identification"][:5].encode(), S.success_max_count_read))
        tail, status = lib.read(session, 1024)
        self.assertEqual(head + tail, (entry["identification"] + "\n").encode())
        self.assertEqual(status, S.success)
        lib.write(session, b"*IDN?\n")
        lib.clear(session)
        self.assertVisaError(S.error_timeout, lib.read, session, 1024)
        lib.close(session)

    def test_attributes_read_back(self):
        carrier, device = first(lambda e: "carrier" in e and e["interface"] == "VXI")
        resource = self.rm.open_resource(carrier)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_SLOT), device["slot"])
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_VXI_LA), device["logicalAddress"])
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_MAINFRAME_LA), device["crate"]["mainframeLA"])
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_MODEL_CODE), int(device["modelCode"], 16))
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_MANF_ID), 0x0F5C)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_RSRC_CLASS), "INSTR")
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_RSRC_SPEC_VERSION), 0x00500800)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_RSRC_NAME), carrier)
        self.assertEqual(resource.interface_type, constants.InterfaceType.vxi)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_RSRC_LOCK_STATE), constants.AccessModes.no_lock)
        self.assertEqual(resource.timeout, 2000)
        resource.timeout = 1234
        self.assertEqual(resource.timeout, 1234)
        self.assertVisaError(S.error_attribute_read_only, resource.set_visa_attribute, constants.VI_ATTR_SLOT, 1)
        self.assertVisaError(
            S.error_attribute_read_only, resource.set_visa_attribute, constants.VI_ATTR_RSRC_CLASS, 0)
        self.assertVisaError(S.error_nonsupported_attribute, resource.get_visa_attribute, constants.VI_ATTR_TCPIP_ADDR)
        resource.close()

        crate_device, entry = first(lambda e: e["interface"] == "GPIB-VXI")
        resource = self.rm.open_resource(crate_device)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_MAINFRAME_LA), entry["crate"]["mainframeLA"])
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_INTF_NUM), entry["crate"]["board"])
        resource.close()

        box, entry = first(lambda e: e["interface"] == "TCPIP")
        resource = self.rm.open_resource(box)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_TCPIP_ADDR), entry["address"])
        self.assertVisaError(S.error_nonsupported_attribute, resource.get_visa_attribute, constants.VI_ATTR_SLOT)
        resource.close()
        self.assertEqual(self.rm.visalib.get_attribute(self.rm.session, constants.VI_ATTR_RSRC_SPEC_VERSION)[0],
                         0x00500800)

    def test_bad_names_give_the_standard_errors(self):
        busy, _ = first(lambda e: not e.get("opens", True))
        cases = [
            ("not a resource", S.error_invalid_resource_name),
            ("GPIB0::", S.error_invalid_resource_name),
            ("GPIB0::9::0::INSTR", S.error_resource_not_found),
            ("TCPIP0::10.0.0.1::inst0::INSTR", S.error_resource_not_found),
            (busy, S.error_resource_busy),
        ]
        for name, code in cases:
            with self.subTest(name=name):
                self.assertVisaError(code, self.rm.open_resource, name)
        self.assertEqual(self.rm.list_opened_resources(), [])

    def test_closed_sessions_give_the_standard_errors(self):
        name, _ = first(lambda e: e["interface"] == "TCPIP")
        resource = self.rm.open_resource(name)
        session = resource.session
        resource.close()
        resource.close()
        with self.assertRaises(errors.InvalidSession):
            resource.query("*IDN?")
        lib = self.rm.visalib
        self.assertVisaError(S.error_invalid_object, lib.write, session, b"*IDN?\n")
        self.assertVisaError(S.error_invalid_object, lib.read, session, 16)
        self.assertVisaError(S.error_invalid_object, lib.get_attribute, session, constants.VI_ATTR_TMO_VALUE)
        self.assertVisaError(S.error_invalid_object, lib.clear, session)
        self.assertVisaError(S.error_invalid_object, lib.close, session)

    def test_closing_a_manager_closes_its_sessions(self):
        name, _ = first(lambda e: e["interface"] == "USB")
        lib = self.rm.visalib
        other, _ = lib.open_default_resource_manager()
        session, _ = lib.open(other, name)
        lib.close(other)
        self.assertVisaError(S.error_invalid_object, lib.read, session, 16)
        self.assertEqual(self.rm.list_resources(), tuple(name for name, _ in bench_resources()))

    def test_status_descriptions(self):
        text, status = self.rm.visalib.status_description(self.rm.session, S.error_timeout)
        self.assertEqual(status, S.success)
        self.assertTrue(text.startswith("VI_ERROR_TMO: "), text)
        text, status = self.rm.visalib.status_description(self.rm.session, 0x12345)
        self.assertEqual(status, S.warning_unknown_status)
        self.assertIn("0x00012345", text)

    def test_events_are_not_supported(self):
        name, _ = first(lambda e: e["interface"] == "TCPIP")
        resource = self.rm.open_resource(name)
        self.assertVisaError(
            S.error_nonsupported_operation, resource.enable_event, constants.EventType.service_request,
            constants.EventMechanism.queue)
        resource.close()

    def test_the_carrier_library_reaches_the_same_bench(self):
        carrier, device = first(lambda e: "carrier" in e and e["interface"] == "VXI")
        vortuna = ctypes.CDLL(CARRIER_LIBRARY)
        session = ctypes.c_uint32()
        self.assertEqual(vortuna.vortuna_init(carrier.encode(), 1, 0, ctypes.byref(session)), 0)
        # The carrier session is a VISA session of the library pyvisa loaded.
        slot, status = self.rm.visalib.get_attribute(session.value, constants.VI_ATTR_SLOT)
        self.assertEqual((slot, status), (device["slot"], S.success))
        self.assertEqual(vortuna.vortuna_close(session), 0)
        self.assertVisaError(S.error_invalid_object, self.rm.visalib.get_attribute, session.value,
                             constants.VI_ATTR_SLOT)


if __name__ == "__main__":
    unittest.main()
