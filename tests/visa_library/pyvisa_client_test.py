"""Debian's pyvisa, a VISA client written elsewhere, drives libtk6v-visa-sim.so
through its own ctypes wrapper: the resource list, opening every kind of
resource, identification queries, attributes at their widths, closing, and the
standard errors for bad names and closed sessions.

pyvisa writes a name in its own full form before it opens it
(GPIB0::22::INSTR as GPIB0::22::0::INSTR, GPIB-VXI1::12::INSTR as
GPIB-VXI1::12::0::INSTR), so every open below goes through that spelling of
the name the bench lists.

The calibrator on the bus is driven as any SCPI instrument, and tk6v-bench, in
a process of its own, sees its output through the state file.

Run by ctest with TK6V_VISA_SIM_LIBRARY and TK6V_CARRIER_SIM_LIBRARY naming the
libraries, TK6V_BENCH_TOOL naming tk6v-bench, and either TK6V_SIM_BENCH naming the bench file, or
TK6V_DEFAULT_BENCH_SOURCE naming the source that embeds the default bench, which
the library then serves. A case needing a kind of resource the bench lacks is
skipped."""

import ctypes
import json
import os
import re
import subprocess
import tempfile
import unittest

import pyvisa
from pyvisa import constants, errors, rname

LIBRARY = os.environ["TK6V_VISA_SIM_LIBRARY"]
CARRIER_LIBRARY = os.environ["TK6V_CARRIER_SIM_LIBRARY"]
BENCH_TOOL = os.environ["TK6V_BENCH_TOOL"]
S = constants.StatusCode

# The state file the library keeps; never the one beside the bench in the sources.
_state_dir = tempfile.TemporaryDirectory(prefix="tk6v-pyvisa-")
os.environ["TK6V_SIM_STATE"] = os.path.join(_state_dir.name, "state.json")


def load_bench():
    """The bench the library serves, as its bench file says."""
    source = os.environ.get("TK6V_DEFAULT_BENCH_SOURCE")
    if source is None:
        with open(os.environ["TK6V_SIM_BENCH"], encoding="utf-8") as f:
            return json.load(f)
    # Without a bench file the library falls back to the embedded one.
    os.environ.pop("TK6V_SIM_BENCH", None)
    with open(source, encoding="utf-8") as f:
        embedded = re.search(r'R"json\((.*?)\)json"', f.read(), re.DOTALL)
    if embedded is None:
        raise RuntimeError(source + " embeds no bench")
    return json.loads(embedded.group(1))


BENCH = load_bench()


# What a calibrator on the bus is when the bench file leaves a field out.
CALIBRATOR_DEFAULTS = {"resource": "GPIB0::4::INSTR", "identification": "METRONIX,MC-7010,04117,1.20", "limit": 11.0}


def bench_resources():
    """(name, entry) of every resource, in the order the bench lists them."""
    out = []
    for crate in BENCH.get("crates", []):
        intf = crate.get("interface", "VXI")
        for device in crate["devices"]:
            default = "%s%d::%d::INSTR" % (intf, crate.get("board", 0), device["logicalAddress"])
            out.append((device.get("resource", default), dict(device, interface=intf, crate=crate)))
    boxes = BENCH.get("boxes", [])
    for entry in boxes + BENCH.get("instruments", []):
        out.append((entry["resource"], entry))
    # A calibrator on the bus is an instrument of its own, listed after all the others.
    carriers = [device for crate in BENCH.get("crates", []) for device in crate["devices"]] + boxes
    for carrier in carriers:
        calibrator = carrier.get("carrier", {}).get("calibrator")
        if isinstance(calibrator, dict):
            remote = dict(CALIBRATOR_DEFAULTS, **calibrator)
            interface = re.match(r"[A-Za-z-]*[A-Za-z]", remote["resource"]).group(0).upper()
            out.append((remote["resource"], dict(remote, interface=interface, calibrator=True)))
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


def pyvisa_spelling(name):
    """The name as pyvisa opens it: its own full form, or as given where it has none."""
    try:
        return rname.to_canonical_name(name)
    except rname.InvalidResourceName:
        return name


def first(test, predicate, what):
    """The first resource the predicate takes; the test is skipped when the bench has none."""
    found = next(((name, e) for name, e in bench_resources() if predicate(e)), None)
    if found is None:
        test.skipTest("the bench has no " + what)
    return found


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
        respelled = 0
        for name, entry in bench_resources():
            if not entry.get("opens", True):
                continue
            with self.subTest(name=name):
                respelled += pyvisa_spelling(name) != name
                info = self.rm.resource_info(name)
                self.assertEqual(info.resource_name, name)
                self.assertEqual(info.resource_class, "INSTR")
                self.assertEqual(int(info.interface_type), INTERFACE_TYPES[entry["interface"]])
                resource = self.rm.open_resource(name)
                self.assertEqual(type(resource).__name__, PYVISA_CLASSES[entry["interface"]])
                self.assertEqual(resource.resource_name, name)
                self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_RSRC_CLASS), "INSTR")
                self.assertIn(resource, self.rm.list_opened_resources())
                resource.close()
                self.assertNotIn(resource, self.rm.list_opened_resources())
        # The bench's short names are what pyvisa opens in its own spelling.
        self.assertGreater(respelled, 0)

    def test_instruments_answer_the_identification_query(self):
        for name, entry in bench_resources():
            if entry.get("identification") is None or not entry.get("opens", True):
                continue
            with self.subTest(name=name):
                resource = self.rm.open_resource(name)
                self.assertEqual(resource.query("*IDN?"), entry["identification"] + "\n")
                resource.close()

    def test_a_device_without_messages_times_out(self):
        name, _ = first(
            self, lambda e: e["interface"] == "ASRL" and "identification" not in e and e.get("opens", True),
            "serial device without messages")
        resource = self.rm.open_resource(name, timeout=20)
        self.assertVisaError(S.error_timeout, resource.query, "*IDN?")
        resource.close()

    def test_a_long_reply_comes_in_pieces(self):
        name, entry = first(self, lambda e: e["interface"] == "USB", "USB box")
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

    def test_vxi_attributes_read_back(self):
        carrier, device = first(self, lambda e: "carrier" in e and e["interface"] == "VXI", "VXI carrier")
        resource = self.rm.open_resource(carrier)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_SLOT), device["slot"])
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_VXI_LA), device["logicalAddress"])
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_MAINFRAME_LA), device["crate"]["mainframeLA"])
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_MODEL_CODE), int(device["modelCode"], 16))
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_MANF_ID),
                         int(device.get("manufacturerId", "0x0F5C"), 16))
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
        self.assertEqual(self.rm.visalib.get_attribute(self.rm.session, constants.VI_ATTR_RSRC_SPEC_VERSION),
                         (0x00500800, S.success))

    def test_gpib_vxi_attributes_read_back(self):
        crate_device, entry = first(self, lambda e: e["interface"] == "GPIB-VXI", "GPIB-VXI device")
        resource = self.rm.open_resource(crate_device)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_MAINFRAME_LA), entry["crate"]["mainframeLA"])
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_INTF_NUM), entry["crate"]["board"])
        resource.close()

    def test_network_attributes_read_back(self):
        box, entry = first(self, lambda e: e["interface"] == "TCPIP", "network box")
        resource = self.rm.open_resource(box)
        self.assertEqual(resource.get_visa_attribute(constants.VI_ATTR_TCPIP_ADDR), entry["address"])
        self.assertVisaError(S.error_nonsupported_attribute, resource.get_visa_attribute, constants.VI_ATTR_SLOT)
        resource.close()

    def test_user_data_keeps_each_ids_width(self):
        name, _ = first(self, lambda e: e.get("opens", True), "resource that opens")
        resource = self.rm.open_resource(name)
        session = resource.session
        # pyvisa passes a ViAttrState of 32 bits; the library's own, as wide as
        # a pointer, is declared here on a handle of the same loaded library.
        visa = ctypes.CDLL(LIBRARY)
        visa.viSetAttribute.argtypes = [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint64]
        visa.viGetAttribute.argtypes = [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p]
        value = 0x1122334455667788
        self.assertEqual(visa.viSetAttribute(session, constants.VI_ATTR_USER_DATA_64, value), S.success)
        # pyvisa reads the 64-bit id as the ViUInt64 it declares it.
        self.assertEqual(self.rm.visalib.get_attribute(session, constants.VI_ATTR_USER_DATA_64), (value, S.success))
        for attribute, width in ((constants.VI_ATTR_USER_DATA_32, 4), (constants.VI_ATTR_USER_DATA_64, 8)):
            with self.subTest(attribute=hex(attribute)):
                written = (ctypes.c_ubyte * 16)(*([0xEE] * 16))
                self.assertEqual(visa.viGetAttribute(session, attribute, written), S.success)
                self.assertEqual(bytes(written), value.to_bytes(8, "little")[:width] + b"\xee" * (16 - width))
        # The 32-bit id keeps 4 bytes, through pyvisa's own call.
        self.assertEqual(self.rm.visalib.set_attribute(session, constants.VI_ATTR_USER_DATA_32, 0xCAFEF00D),
                         S.success)
        self.assertEqual(self.rm.visalib.get_attribute(session, constants.VI_ATTR_USER_DATA_64),
                         (0xCAFEF00D, S.success))
        resource.close()

    def test_bad_names_give_the_standard_errors(self):
        cases = [
            ("not a resource", S.error_invalid_resource_name),
            ("GPIB0::", S.error_invalid_resource_name),
            ("GPIB0::9::0::INSTR", S.error_resource_not_found),
            ("GPIB-VXI1::12::5::INSTR", S.error_resource_not_found),
            ("TCPIP0::10.0.0.1::inst0::INSTR", S.error_resource_not_found),
        ]
        cases += [(name, S.error_resource_busy) for name, e in bench_resources() if not e.get("opens", True)]
        for name, code in cases:
            with self.subTest(name=name):
                self.assertVisaError(code, self.rm.open_resource, name)
        self.assertEqual(self.rm.list_opened_resources(), [])

    def test_closed_sessions_give_the_standard_errors(self):
        name, _ = first(self, lambda e: "identification" in e and e.get("opens", True), "device with messages")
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
        name, _ = first(self, lambda e: e["interface"] == "USB", "USB box")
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
        name, _ = first(self, lambda e: e.get("opens", True), "resource that opens")
        resource = self.rm.open_resource(name)
        self.assertVisaError(
            S.error_nonsupported_operation, resource.enable_event, constants.EventType.service_request,
            constants.EventMechanism.queue)
        resource.close()

    def test_the_carrier_library_reaches_the_same_bench(self):
        carrier, device = first(self, lambda e: "carrier" in e and e["interface"] == "VXI", "VXI carrier")
        vortuna = ctypes.CDLL(CARRIER_LIBRARY)
        session = ctypes.c_uint32()
        self.assertEqual(vortuna.vortuna_init(carrier.encode(), 1, 0, ctypes.byref(session)), 0)
        # The carrier session is a VISA session of the library pyvisa loaded.
        slot, status = self.rm.visalib.get_attribute(session.value, constants.VI_ATTR_SLOT)
        self.assertEqual((slot, status), (device["slot"], S.success))
        self.assertEqual(vortuna.vortuna_close(session), 0)
        self.assertVisaError(S.error_invalid_object, self.rm.visalib.get_attribute, session.value,
                             constants.VI_ATTR_SLOT)


class CalibratorOnTheBus(unittest.TestCase):
    def setUp(self):
        self.name, self.entry = first(self, lambda e: e.get("calibrator", False) is True, "calibrator on the bus")
        self.rm = pyvisa.ResourceManager(LIBRARY)
        # The library keeps no termination character: each reply is one message, its line feed included.
        self.calibrator = self.rm.open_resource(self.name, timeout=200)
        self.calibrator.write("*RST;*CLS")

    def tearDown(self):
        self.calibrator.write("*RST")
        self.calibrator.close()
        self.rm.close()

    def output_the_tool_shows(self):
        """(volts, on) of this calibrator as tk6v-bench, another process, reads them from the state file."""
        shown = subprocess.run([BENCH_TOOL, "show"], check=True, capture_output=True, text=True).stdout
        # An output switched on is shown without a remark.
        line = re.search(r"calibrator (\S+) V( \(output off\))?\n +calibrator " + re.escape(self.name) + " ", shown)
        self.assertIsNotNone(line, shown)
        return float(line.group(1)), line.group(2) is None

    def ask(self, query):
        reply = self.calibrator.query(query)
        self.assertTrue(reply.endswith("\n"), reply)
        return reply[:-1]

    def test_it_identifies_itself(self):
        self.assertEqual(self.ask("*IDN?"), self.entry["identification"])
        self.assertEqual(self.ask("*OPC?"), "1")

    def test_a_level_set_and_switched_on_is_seen_by_another_process(self):
        self.calibrator.write("SOUR:VOLT 1.0")
        self.assertEqual(self.output_the_tool_shows(), (1.0, False))
        self.calibrator.write("OUTP ON")
        self.assertEqual(self.ask("OUTP?"), "1")
        self.assertEqual(float(self.ask("SOUR:VOLT?")), 1.0)
        self.assertEqual(self.ask("SYST:ERR?"), '0,"No error"')
        self.assertEqual(self.output_the_tool_shows(), (1.0, True))
        self.calibrator.write("OUTP OFF")
        self.assertEqual(self.ask("OUTP?"), "0")
        self.assertEqual(self.output_the_tool_shows(), (1.0, False))

    def test_a_level_beyond_the_limit_is_refused_and_the_output_stays(self):
        self.calibrator.write("SOUR:VOLT 1.0;:OUTP ON")
        self.calibrator.write("SOUR:VOLT %g" % (self.entry["limit"] + 1.0))
        self.assertEqual(self.ask("SYST:ERR?"), '-222,"Data out of range"')
        self.assertEqual(self.ask("SYST:ERR?"), '0,"No error"')
        self.assertEqual(float(self.ask("SOUR:VOLT?")), 1.0)
        self.assertEqual(self.output_the_tool_shows(), (1.0, True))

    def test_a_setting_leaves_nothing_to_read(self):
        self.calibrator.write("SOUR:VOLT 2.0")
        with self.assertRaises(errors.VisaIOError) as raised:
            self.calibrator.read()
        self.assertEqual(raised.exception.error_code, S.error_timeout)


if __name__ == "__main__":
    unittest.main()
