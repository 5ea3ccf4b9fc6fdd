#!/usr/bin/env python3
"""Writes Source/Resources/MRVII_FactoryBank.xml, the embedded factory bank.

The build never runs this: the XML is committed. Run it after editing the
registrations below, from the repository root:

    python3 scripts/make_factory_bank.py

Levels. Every program's master volume (sld_Volume) is set here from measured
levels, so that a chord sounds equally loud whichever program is chosen, at an
instrument's level: a C-E-G chord (60, 64, 67 on the upper manual) sits at
TARGET_DBFS of steady RMS in every program, and registrations marked soft sit
SOFT_OFFSET_DB lower. The fullest chord a musician plays (C-major triads over
three octaves with pedal C) must keep its peak below FULL_PEAK_CEILING_DBFS,
so a program whose chords peak high above their level sits lower, as far as
that asks. Only the volume moves; nothing else of a registration. A
registration too soft to reach its level at full volume is given make-up
gain by hand (makeup=N below): the limiter's input and output gain lift it N
times, and the limiter acts only on levels far above the ones it plays at, so
the registration sounds as it did. After changing, adding or renaming
programs, balance them in two steps:

  1. Measure. Rebuild (the bank is embedded in the program) and run the level
     test, which plays the chord through the processor in every program and
     writes its figures beside the test program, also when it fails:

         make build && (cd build && xvfb-run -a ctest -R FactoryBankLevels)

  2. Balance. Read the figures, keep them in scripts/factory_bank_levels.tsv
     and write the bank:

         python3 scripts/make_factory_bank.py --levels build/tests/factory-bank-levels.tsv

Then rebuild and run the test again: it fails when a program leaves 3 dB of
the bank's median. Each figure carries the volume it was measured with, so a
second round only refines. Without --levels the kept figures are used, so
the bank always comes out the same; `--check` compares it with the committed
file instead of writing it (a test runs that).

The output has exactly the text form the instrument's own XML writer produces
(declaration, empty line, two-space indentation, attributes wrapped once a
line passes 60 characters, CR LF, values as 32-bit floats widened to double in
the writer's number form), so loading the bank and writing it back changes
nothing. The file ends in one zero byte, which the factory-name reader relies on.

Every program holds all parameters in table order except the rotary brake,
with normalised values. Descriptions stay empty in the file (the bank's fixed
form); each registration's description lives in the table below for authors.
"""

import argparse
import math
import pathlib
import re
import statistics
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE_SOURCE = ROOT / "Source" / "engine" / "ParameterRows.h"
OUTPUT = ROOT / "Source" / "Resources" / "MRVII_FactoryBank.xml"
LEVELS_RECORD = ROOT / "scripts" / "factory_bank_levels.tsv"

ROOT_TAG = "MRVII"
LEFT_OUT = {"btn_RotaryBrake"}      # momentary: never stored in a program
LINE_WRAP = 60
NEWLINE = "\r\n"

# ---------------------------------------------------------------------------
# The parameter table, read from its C++ source so the two cannot drift apart.

ROW = re.compile(r'ROW \((\w+),\s*"[^"]*",\s*(-?[\d.]+)f,\s*(-?[\d.]+)f,\s*(-?[\d.]+)f,\s*-?\d+\)')


def read_parameter_table():
    rows = [(m.group(1), float(m.group(2)), float(m.group(3)), float(m.group(4)))
            for m in ROW.finditer(TABLE_SOURCE.read_text())]
    if len(rows) != 147:
        sys.exit(f"expected 147 parameter rows in {TABLE_SOURCE}, found {len(rows)}")
    return rows


# ---------------------------------------------------------------------------
# What the controls mean (normalised value x -> own units v = min + (max-min) x):
#   drawbars: 0..8 per drawbar, stored as digit / 8, 16' first; the upper and
#     lower B sets sound (presets 11), the A sets wait on preset 10
#   sld_VibratoChorus 0..5: V1, C1, V2, C2, V3, C3
#   btn_TabPercVolume on = soft, btn_TabPercDecay on = fast,
#   btn_TabPercHarm on = third (2-2/3'), off = second (4')
#   sld_RotarySwitch: below 0.25 slow, above 0.75 fast, between = stop
#   sld_Drive 0 = overdrive off; sld_AmpSelection 0 rotary speaker,
#     1..3 the classic engine's rotary, rotary cabinet and static amp
#   cmb_LimiterRatio 0..3: 2:1, 4:1, 8:1, 12:1

VIBRATO_CHORUS = {"V1": 0, "C1": 1, "V2": 2, "C2": 3, "V3": 4, "C3": 5}
ROTARY = {"slow": 0.0, "stop": 0.5, "fast": 1.0}


def drawbars(prefix, digits):
    if len(digits) != 9 or not digits.isdigit() or any(d > "8" for d in digits):
        sys.exit(f"bad drawbar registration {digits!r}")
    return {f"{prefix}{i + 1}": int(d) / 8 for i, d in enumerate(digits)}


def percussion(code):
    """'-' off; else harmonic 2/3, decay F(ast)/S(low), optional s(oft)."""
    if code == "-":
        return {"btn_TabPercussion": 0}
    harmonic, decay, soft = code[0], code[1], code[2:] == "s"
    return {"btn_TabPercussion": 1,
            "btn_TabPercHarm": 1 if harmonic == "3" else 0,
            "btn_TabPercDecay": 1 if decay == "F" else 0,
            "btn_TabPercVolume": 1 if soft else 0}


# Make-up gain N through the limiter: input gain 2 x_in, output gain 4 x_out,
# so N = 8 x_in x_out, the output taking what it can first. Its ratio (2:1)
# holds the summed channels times the input gain under 0.5: a registration
# that needs make-up plays far below that.
MAKEUP_GAINS = (2, 3, 4, 6, 8)


def makeup_values(gain):
    if gain not in MAKEUP_GAINS:
        sys.exit(f"make-up gain {gain} is not one of {MAKEUP_GAINS}")
    output = min(1.0, gain / 4)
    return {"btn_LimiterOnOff": 1, "sld_LimiterInput": gain / (8 * output), "sld_LimiterOutput": output}


def program(name, upper, lower, pedal, vibrato, tabs, perc, rotary, drive, description, soft=False, makeup=None,
            **extra):
    """One registration. Values in extra are in each parameter's own units;
    soft ones are balanced to a lower level, makeup lifts a registration too
    soft for the bank's level. The volume is left to balance()."""
    if "sld_Volume" in extra:
        sys.exit(f"{name}: sld_Volume is set from measured levels, not by hand")
    if makeup is not None and any(key.startswith("sld_Limiter") or key == "btn_LimiterOnOff" for key in extra):
        sys.exit(f"{name}: make-up gain takes the limiter; set one or the other")
    values = {}
    values.update(drawbars("sld_db_up_b", upper))
    values.update(drawbars("sld_db_lo_b", lower))
    values["sld_db_pd_1"] = int(pedal[0]) / 8
    values["sld_db_pd_2"] = int(pedal[1]) / 8
    values["sld_VibratoChorus"] = VIBRATO_CHORUS[vibrato]
    values["btn_TabVibratoUpper"] = 1 if "U" in tabs else 0
    values["btn_TabVibratoLower"] = 1 if "L" in tabs else 0
    values.update(percussion(perc))
    if rotary == "off":
        values["btn_RotaryOnOff"] = 0
    else:
        values["btn_RotaryOnOff"] = 1
        values["sld_RotarySwitch"] = ROTARY[rotary]
    values["sld_Drive"] = drive
    values.update(drawbars("sld_db_up_a", extra.pop("upperA", "008000000")))
    values.update(drawbars("sld_db_lo_a", extra.pop("lowerA", "008400000")))
    values.update(extra)
    if makeup is not None:
        values.update(makeup_values(makeup))
    return {"name": name, "description": description, "soft": soft, "values": values}


P = program

# ---------------------------------------------------------------------------
# The registrations. Columns: name, upper B, lower B, pedal 16'/8',
# vibrato/chorus, vibrato tabs (U upper, L lower), percussion, rotary, drive,
# description, then anything else in the parameter's own units,
# soft=True for quiet registrations, which balance() sets a little lower, and
# makeup=N for registrations that reach the bank's level only with make-up gain.

PROGRAMS = [
    # Jazz
    P("Classic Tonewheel", "888000000", "838000000", "52", "C3", "UL", "3F", "slow", 0.35,
      "The all-round start: 16', 5-1/3' and 8' with fast third percussion, chorus 3, rotary slow.",
      sld_KeyClick=0.6, upperA="888800000"),
    P("Jazz Trio", "888000000", "008000000", "40", "C3", "U", "3F", "slow", 0.25,
      "Small-group comping and lines: bright attack from third percussion, light drive.",
      sld_KeyClick=0.65, sld_Reverb=0.15),
    P("Smoky Lounge", "838000000", "006000000", "30", "V2", "U", "3Fs", "slow", 0.2,
      "Late-night club sound: hollow 5-1/3', soft percussion, gentle vibrato.",
      sld_KeyClick=0.45, sld_Reverb=0.25, makeup=2),
    P("Bebop Lines", "808000000", "006600000", "40", "C3", "U", "3F", "slow", 0.3,
      "Fast single-note lines: 16' and 8' only, so the percussion cuts through.",
      sld_KeyClick=0.7),
    P("Soul Jazz Groove", "888400000", "808000000", "50", "C3", "UL", "3F", "slow", 0.45,
      "Groove-jazz workhorse: a touch of 4' and more drive for riffs and shouts.",
      sld_KeyClick=0.65, upperA="888888888"),
    P("Cool Ballad Jazz", "868000000", "006500000", "30", "V3", "U", "2Ss", "slow", 0.15,
      "Slow standards: soft slow second-harmonic percussion over a warm 8'.",
      sld_KeyClick=0.35, sld_Reverb=0.3, makeup=2),
    P("Hard Bop Shout", "888888000", "838000000", "60", "C3", "UL", "-", "fast", 0.55,
      "Climax chorus: upper drawbars to 2', rotary fast, drive pushed.",
      sld_KeyClick=0.6),
    P("Trio Walking Bass", "888000000", "800000000", "88", "C3", "U", "3F", "slow", 0.3,
      "Left hand plays the bass line on the lower manual's 16' while the pedals thump.",
      cmb_PedalsToLower=1, sld_BassDecay=0.25, sld_KeyClick=0.65),
    P("Modal Whisper", "800000008", "006000000", "30", "C3", "U", "3Fs", "slow", 0.15,
      "Thin 16' plus 1' shimmer for modal vamps and quiet intros.",
      sld_KeyClick=0.5, sld_Reverb=0.25, soft=True),
    P("Organ Combo Swing", "888500000", "804000000", "50", "C2", "UL", "3F", "slow", 0.3,
      "Big-band style section backing with a medium chorus.",
      sld_KeyClick=0.55),
    P("Blue Note Solo", "880000000", "008400000", "40", "C3", "U", "3F", "slow", 0.4,
      "Two drawbars and sharp third percussion: the lean solo voice.",
      sld_KeyClick=0.7),
    P("Afterhours Club", "888000000", "006000000", "40", "V3", "UL", "2F", "slow", 0.35,
      "Second-harmonic percussion and deep vibrato for a rounder attack.",
      sld_KeyClick=0.55, sld_Reverb=0.2, sld_Leakage=0.25, makeup=2),
    P("Latin Jazz Montuno", "808000800", "008600000", "50", "C3", "U", "3F", "fast", 0.3,
      "Percussive montuno patterns with a sparkling 1-1/3' on a fast rotor.",
      sld_KeyClick=0.7),
    P("Jazz Waltz", "868600000", "006600000", "40", "C3", "UL", "3Fs", "slow", 0.25,
      "Gentle three-four comping, soft percussion, full chorus.",
      sld_KeyClick=0.5, sld_Reverb=0.2),
    P("Funky Jazz Stabs", "888000008", "808000000", "60", "C3", "U", "3F", "fast", 0.5,
      "Short chord stabs: 1' adds edge, rotary fast, drive on.",
      sld_KeyClick=0.75),
    P("Vintage Clicky Jazz", "888000000", "838000000", "50", "C3", "UL", "3F", "slow", 0.3,
      "An old, worn generator: more key click, leakage and crosstalk.",
      sld_KeyClick=0.85, sld_Leakage=0.45, sld_Crosstalk=0.7, sld_KeyClickBounce=0.7),

    # Gospel
    P("Sunday Morning", "888800000", "808000000", "64", "C3", "UL", "-", "slow", 0.3,
      "Congregation backing: 16' to 4' with a broad chorus.",
      sld_KeyClick=0.5, sld_Reverb=0.25, upperA="888888888"),
    P("Gospel Shout", "888888888", "888800000", "86", "C3", "UL", "-", "fast", 0.55,
      "All nine drawbars, rotary fast: the peak of the service.",
      sld_KeyClick=0.6),
    P("Praise Break", "888800008", "888000000", "80", "C3", "UL", "3F", "fast", 0.5,
      "Fast runs and stabs with third percussion and a sizzling 1'.",
      sld_KeyClick=0.7),
    P("Choir Pad", "008888000", "008800000", "42", "C3", "UL", "-", "slow", 0.2,
      "Swelling choir support from the 8' up, rotary slow.",
      sld_KeyClick=0.25, sld_Reverb=0.35, makeup=2),
    P("Testimony", "888000000", "808000000", "62", "C3", "UL", "3F", "slow", 0.35,
      "Talking organ behind the preacher: foundation plus percussion.",
      sld_KeyClick=0.55, sld_Reverb=0.2),
    P("Hymn Classic", "006876540", "004545440", "53", "V2", "UL", "-", "off", 0.0,
      "Traditional hymn registration, no rotary, gentle vibrato, clean.",
      sld_KeyClick=0.2, sld_Reverb=0.4, makeup=3),
    P("Church Chords", "888600000", "838000000", "64", "C3", "UL", "-", "slow", 0.3,
      "Sustained chords with a mid-weight 4'.",
      sld_KeyClick=0.4, sld_Reverb=0.3),
    P("Gospel Bass Drive", "888800000", "800000000", "88", "C3", "UL", "-", "fast", 0.45,
      "Full pedal 16' and 8' for a left-foot gospel bass.",
      sld_BassDecay=0.3, sld_KeyClick=0.6),
    P("Revival Fire", "888888888", "888888000", "88", "C3", "UL", "3F", "fast", 0.7,
      "Everything out, percussion on, drive high.",
      sld_KeyClick=0.7),
    P("Call and Response", "888000888", "808000000", "60", "C3", "UL", "-", "slow", 0.4,
      "Foundation plus the top three: answers the choir's lines.",
      sld_KeyClick=0.5),
    P("Quiet Prayer", "008400000", "006000000", "30", "V1", "UL", "-", "slow", 0.0,
      "Soft meditative 8' and 4' under spoken word.",
      sld_KeyClick=0.15, sld_Reverb=0.35, soft=True, makeup=4),
    P("Sanctified Swell", "888800000", "888000000", "75", "C3", "UL", "-", "slow", 0.4,
      "Built for the expression pedal: starts low, opens into a full sound.",
      sld_Swell=0.7, sld_KeyClick=0.45),

    # Rock
    P("Rock Organ", "888000000", "888000000", "60", "C3", "UL", "-", "fast", 0.7,
      "The classic rock rhythm sound: three foundation drawbars, overdrive, rotary fast.",
      sld_KeyClick=0.7),
    P("Hard Rock Growl", "888800000", "888000000", "70", "C3", "UL", "-", "slow", 0.85,
      "Heavy overdrive for riffs doubled with guitar.",
      sld_KeyClick=0.75, sld_RotaryTubeFeedback=0.3),
    P("Prog Lead", "888888888", "838000000", "60", "C3", "U", "-", "fast", 0.75,
      "All drawbars screaming for solos, rotary fast.",
      sld_KeyClick=0.6),
    P("Classic Rock Intro", "888000000", "008000000", "50", "C3", "U", "3F", "slow", 0.55,
      "Percussive chords for song intros; drive just breaking up.",
      sld_KeyClick=0.7),
    P("Blues Rock Bite", "888400000", "838000000", "60", "C3", "UL", "2F", "fast", 0.65,
      "Second-harmonic percussion and grit for shuffles.",
      sld_KeyClick=0.7),
    P("Psychedelic Swirl", "808080808", "808000000", "50", "V3", "UL", "-", "fast", 0.5,
      "Alternate drawbars with deep vibrato and a fast rotor.",
      sld_KeyClick=0.4, sld_Reverb=0.3),
    P("Stadium Anthem", "888888800", "888800000", "80", "C3", "UL", "-", "fast", 0.6,
      "Broad chordal wall for big choruses.",
      sld_KeyClick=0.55, sld_Reverb=0.3),
    P("Garage Combo", "008888000", "008800000", "40", "V3", "U", "-", "off", 0.6,
      "Thin, buzzy combo-organ colour: upper drawbars only, no rotary.",
      sld_KeyClick=0.8, sld_Treble=0.65),
    P("Glam Stomp", "888000008", "808000000", "70", "C3", "UL", "3F", "fast", 0.8,
      "Chunky chords with a piercing 1' on top.",
      sld_KeyClick=0.75),
    P("Southern Rock", "888600000", "838000000", "60", "C3", "UL", "-", "slow", 0.6,
      "Warm overdriven pads under slide guitar.",
      sld_KeyClick=0.55, sld_Reverb=0.2),
    P("Power Ballad Rock", "008800000", "008600000", "50", "C3", "UL", "-", "slow", 0.35,
      "Clean 8' and 4' for the quiet verse, ready to swell.",
      sld_KeyClick=0.3, sld_Reverb=0.35, makeup=2),
    P("Amp Stack Roar", "888800000", "888000000", "70", "C3", "UL", "-", "fast", 0.8,
      "Through the static amplifier cabinet instead of the rotary.",
      sld_AmpSelection=3, sld_KeyClick=0.7),
    P("Seventies Rock", "888000000", "808000000", "60", "C3", "UL", "3F", "slow", 0.65,
      "Percussive overdriven chords, fast to the rotor on the break.",
      sld_KeyClick=0.7, sld_Leakage=0.3),
    P("Punk Organ", "888888888", "888000000", "50", "V1", "U", "-", "off", 0.9,
      "Raw and loud: all drawbars, no rotary, drive nearly full.",
      sld_KeyClick=0.9),
    P("Doom Drone", "880000000", "800000000", "86", "V3", "UL", "-", "stop", 0.85,
      "Sub-heavy drone with the rotors stopped.",
      sld_KeyClick=0.3, sld_Reverb=0.35, sld_RotaryStopPosition=0.5),

    # Blues, soul and rhythm and blues
    P("Chicago Blues", "888400000", "808000000", "60", "C3", "UL", "3F", "slow", 0.45,
      "Behind harmonica and guitar: 4' added, third percussion.",
      sld_KeyClick=0.6),
    P("Slow Blues", "888000000", "006600000", "50", "V3", "UL", "2Ss", "slow", 0.35,
      "Late-night twelve-bar: deep vibrato, slow soft percussion.",
      sld_KeyClick=0.45, sld_Reverb=0.25, makeup=2),
    P("Memphis Soul", "888000000", "808000000", "60", "C3", "UL", "-", "slow", 0.4,
      "Horn-section pads and stabs, rotary in the Memphis style.",
      btn_RotaryMemphis=1, sld_KeyClick=0.5),
    P("Motown Pads", "008600000", "008400000", "40", "C3", "UL", "-", "slow", 0.15,
      "Clean background pads that sit under vocals.",
      sld_KeyClick=0.2, sld_Reverb=0.25, soft=True, makeup=2),
    P("Uptown Stabs", "888000800", "808000000", "70", "C3", "UL", "3F", "fast", 0.45,
      "Tight rhythmic stabs with 1-1/3' for edge.",
      sld_KeyClick=0.7),
    P("Soul Ballad", "006800000", "004600000", "40", "V2", "UL", "-", "slow", 0.1,
      "Soft 8' and 4' with vibrato for slow songs.",
      sld_KeyClick=0.2, sld_Reverb=0.3, soft=True, makeup=3),
    P("Boogaloo", "888000000", "838000000", "60", "C3", "UL", "3F", "slow", 0.5,
      "Dancefloor grooves with a punchy attack.",
      sld_KeyClick=0.7),
    P("Funk Clav Organ", "008080000", "008000000", "50", "C1", "U", "3F", "off", 0.4,
      "Percussive funk comping, dry and close.",
      sld_KeyClick=0.8),
    P("Roadhouse Shuffle", "888600000", "838000000", "60", "C3", "UL", "2F", "fast", 0.55,
      "Bar-band shuffle: second percussion, rotary fast.",
      sld_KeyClick=0.65),
    P("Gritty Juke Joint", "888000000", "808000000", "60", "C3", "UL", "3F", "slow", 0.6,
      "Old worn organ in a small room: leakage, drive, spring reverb.",
      sld_Leakage=0.4, sld_SpringReverbLevel=0.35, sld_KeyClick=0.75),

    # Ballads and soft sounds
    P("Flute Ballad", "008000000", "006000000", "30", "V2", "UL", "-", "slow", 0.0,
      "Pure 8' flute, gentle vibrato.",
      sld_KeyClick=0.15, sld_Reverb=0.35, soft=True, makeup=4),
    P("Soft Strings Organ", "006666000", "004444000", "30", "C2", "UL", "-", "slow", 0.05,
      "Even mid drawbars blended like a string pad.",
      sld_KeyClick=0.1, sld_Reverb=0.4, soft=True, makeup=2),
    P("Evening Hymn", "005320000", "004432220", "42", "V2", "UL", "-", "off", 0.0,
      "Quiet devotional registration, no rotary.",
      sld_KeyClick=0.15, sld_Reverb=0.4, soft=True, makeup=6),
    P("Mellow Pad", "008500000", "006400000", "40", "C3", "UL", "-", "slow", 0.05,
      "Warm background chords with the rotary slow.",
      sld_KeyClick=0.2, sld_Reverb=0.3, soft=True, makeup=2),
    P("Wedding Ballad", "004432000", "004430000", "32", "V2", "UL", "-", "slow", 0.0,
      "Light and sweet for ceremonies.",
      sld_KeyClick=0.1, sld_Reverb=0.45, soft=True, makeup=8),
    P("Lullaby", "006000000", "004000000", "20", "V1", "UL", "-", "slow", 0.0,
      "The softest flute with a slow, shallow vibrato.",
      sld_KeyClick=0.1, sld_Reverb=0.35, soft=True, makeup=6),
    P("Tender Solo", "008400000", "006000000", "30", "V3", "U", "2Ss", "slow", 0.1,
      "Solo voice with soft slow percussion for melodies.",
      sld_KeyClick=0.3, sld_Reverb=0.3, soft=True, makeup=3),
    P("Piano Bar", "008080000", "006000000", "30", "C2", "UL", "3Ss", "slow", 0.1,
      "Chime-like 4' and 2-2/3' with slow third percussion.",
      sld_KeyClick=0.35, sld_Reverb=0.25, makeup=2),
    P("Candlelight", "006530000", "005420000", "30", "C1", "UL", "-", "slow", 0.0,
      "Soft tapered registration with light chorus.",
      sld_KeyClick=0.15, sld_Reverb=0.35, soft=True, makeup=3),
    P("Pop Ballad Pad", "008808000", "008600000", "40", "C3", "UL", "-", "slow", 0.1,
      "Open 8', 4' and 2' for modern ballads.",
      sld_KeyClick=0.25, sld_Reverb=0.35, makeup=2),

    # Full organ
    P("Full Organ", "888888888", "888888888", "88", "C3", "UL", "-", "fast", 0.5,
      "Every drawbar of both manuals and the pedals out.",
      sld_KeyClick=0.55),
    P("Grand Finale", "888888888", "888888000", "88", "C3", "UL", "-", "slow", 0.4,
      "Full upper manual, rotary slow, for the last chord.",
      sld_KeyClick=0.5, sld_Reverb=0.35),
    P("Full Organ Clean", "888888888", "888888888", "88", "C3", "UL", "-", "off", 0.0,
      "Full registration without rotary or drive.",
      sld_KeyClick=0.4, sld_Reverb=0.3),
    P("Cathedral Full", "888888888", "888888888", "88", "V3", "UL", "-", "off", 0.0,
      "Full organ in a large room: long reverb.",
      sld_KeyClick=0.3, sld_Reverb=0.6, sld_DigitalReverbDecay=0.85,
      sld_DigitalReverbRoomSize=0.9),
    P("Mixture Plenum", "888888800", "888880000", "86", "C3", "UL", "-", "slow", 0.2,
      "Principal chorus to 1-1/3' for polyphonic playing.",
      sld_KeyClick=0.4, sld_Reverb=0.35),
    P("Festival", "888808088", "888800000", "86", "C3", "UL", "-", "fast", 0.45,
      "Bright, celebratory registration with the rotor fast.",
      sld_KeyClick=0.55),

    # Theatre
    P("Theatre Tibia", "808808008", "008808000", "64", "V3", "UL", "-", "off", 0.0,
      "Hollow flute chorus with deep vibrato for theatre melodies.",
      sld_KeyClick=0.15, sld_Reverb=0.45, sld_VibratoDepth=0.8, makeup=2),
    P("Silent Movie", "868868868", "808808000", "64", "V3", "UL", "-", "slow", 0.1,
      "Full theatre ensemble for accompanying pictures.",
      sld_KeyClick=0.2, sld_Reverb=0.4, sld_VibratoDepth=0.75, makeup=2),
    P("Ballroom Waltz", "807080008", "008600000", "52", "V3", "UL", "-", "slow", 0.0,
      "Lilting dance-hall registration.",
      sld_KeyClick=0.15, sld_Reverb=0.4, makeup=2),
    P("Cinema Intermission", "688878688", "666600000", "64", "V3", "UL", "-", "off", 0.05,
      "Lush, rounded ensemble for interval music.",
      sld_KeyClick=0.15, sld_Reverb=0.45, sld_VibratoDepth=0.8, makeup=2),
    P("Fairground", "808888808", "808800000", "64", "V2", "UL", "3F", "fast", 0.2,
      "Bright and cheerful, percussion on, rotary fast.",
      sld_KeyClick=0.4, sld_Reverb=0.25, makeup=2),
    P("Skating Rink", "888808888", "808808000", "64", "V3", "UL", "-", "off", 0.0,
      "Big bright arena sound with deep vibrato.",
      sld_KeyClick=0.2, sld_Reverb=0.5, sld_VibratoDepth=0.85, makeup=2),
    P("Theatre Solo Reed", "008888880", "008800000", "42", "V3", "U", "-", "off", 0.1,
      "Reedy solo voice from the upper drawbars.",
      sld_KeyClick=0.2, sld_Reverb=0.35, makeup=2),
    P("Crooner Backing", "008808008", "006600000", "42", "V3", "UL", "-", "slow", 0.0,
      "Soft theatre background for a singer.",
      sld_KeyClick=0.1, sld_Reverb=0.4, soft=True, makeup=3),

    # Pedal-heavy and bass
    P("Deep Pedal Foundation", "008800000", "008600000", "88", "C3", "UL", "-", "slow", 0.2,
      "Both pedal drawbars full under a light manual registration.",
      sld_KeyClick=0.3, sld_Bass=0.65, makeup=2),
    P("Organ Bass Trio", "888000000", "008000000", "86", "C3", "U", "3F", "slow", 0.3,
      "Pedal bass that sustains only the last note played.",
      sld_BassDecay=0.4, sld_KeyClick=0.6),
    P("Left Hand Bass", "888000000", "800000000", "80", "C3", "U", "3F", "slow", 0.3,
      "Pedals played from the lower manual (overlay) for one-person trios.",
      cmb_PedalsToLower=1, sld_BassDecay=0.3, sld_KeyClick=0.6),
    P("Split Bass and Comp", "888000000", "838000000", "84", "C3", "U", "3F", "slow", 0.3,
      "Upper manual split at C4: left hand bass, right hand comping.",
      btn_Split=1, cmb_SplitNote=60, cmb_PedalsToLower=2, sld_KeyClick=0.6),
    P("Sub Rumble", "800000000", "800000000", "80", "V1", "UL", "-", "off", 0.2,
      "16' everywhere for low drones and film cues.",
      sld_KeyClick=0.2, sld_Bass=0.7, sld_Reverb=0.3, makeup=2),
    P("Reggae Bubble", "008080000", "006000000", "86", "C1", "U", "3F", "off", 0.25,
      "Short off-beat chords over a heavy pedal line.",
      sld_KeyClick=0.7, sld_BassDecay=0.2, makeup=2),

    P("Processional", "886866000", "808600000", "88", "V2", "UL", "-", "off", 0.0,
      "Stately march: principal chorus over both pedal drawbars full.",
      sld_KeyClick=0.25, sld_Reverb=0.45, sld_Bass=0.6, makeup=2),

    # Effect showcases
    P("Space Bells", "008008008", "006000000", "30", "C3", "UL", "-", "slow", 0.0,
      "Ring modulator on a sparse registration: metallic bell tones.",
      btn_RingModOnOff=1, sld_RingModRate=0.35, sld_RingModDepth=0.6,
      sld_KeyClick=0.2, sld_Reverb=0.4, makeup=3),
    P("Ring Mod Growl", "888000000", "808000000", "60", "C3", "UL", "-", "slow", 0.5,
      "Low-rate ring modulation for an aggressive, detuned growl.",
      btn_RingModOnOff=1, sld_RingModRate=0.08, sld_RingModDepth=0.35, sld_KeyClick=0.6),
    P("Echo Chamber", "008800000", "006600000", "40", "C3", "UL", "-", "slow", 0.1,
      "Stereo delay trails behind soft chords.",
      sld_DelayLevel=0.55, sld_DelayTime=0.45, sld_DelayFeedback=0.45,
      sld_DelayStereo=0.8, sld_KeyClick=0.2, makeup=2),
    P("Dub Delay Skank", "008080000", "006000000", "84", "C1", "U", "3F", "off", 0.25,
      "Off-beat stabs thrown into a long feedback delay.",
      sld_DelayLevel=0.65, sld_DelayTime=0.6, sld_DelayFeedback=0.6,
      sld_DelayStereo=0.5, sld_KeyClick=0.6, makeup=2),
    P("Surf Spring", "888000000", "808000000", "50", "V2", "U", "3F", "off", 0.3,
      "Dripping spring reverb on a percussive combo sound.",
      sld_SpringReverbLevel=0.75, sld_SpringReverbDecay=0.65,
      sld_SpringReverbTimbre=0.6, sld_KeyClick=0.6, makeup=2),
    P("Cathedral Hall", "008888000", "008800000", "64", "V1", "UL", "-", "off", 0.0,
      "Long digital reverb with pre-delay in a big room.",
      sld_Reverb=0.65, sld_DigitalReverbDecay=0.9, sld_DigitalReverbRoomSize=0.95,
      sld_DigitalReverbPreDelay=0.35, sld_DigitalReverbDiffusion=0.7, sld_KeyClick=0.2, makeup=2),
    P("Limiter Punch", "888000000", "808000000", "60", "C3", "UL", "3F", "fast", 0.55,
      "Limiter at 4:1 with a fast attack keeps the stabs level.",
      btn_LimiterOnOff=1, sld_LimiterInput=0.7, sld_LimiterOutput=0.45,
      sld_LimiterAttack=0.1, sld_LimiterRelease=0.3, cmb_LimiterRatio=1, sld_KeyClick=0.7),
    P("Rotary Stop and Go", "888000000", "838000000", "50", "C3", "UL", "3F", "stop", 0.35,
      "Rotors stopped with the horn facing front; switch to slow or fast live.",
      sld_RotaryStopPosition=0.5, btn_RotaryFrontStop=1, sld_KeyClick=0.6),
    P("Wide Rotary Room", "888600000", "838000000", "60", "C3", "UL", "-", "fast", 0.4,
      "Rotary with wide mic angle, distance, ambience and cabinet noise.",
      sld_RotaryMicAngle=0.85, sld_RotaryMicDistance=0.75, sld_RotaryAmbience=0.8,
      sld_RotaryNoises=0.4, sld_KeyClick=0.55),
    P("Vintage Engine Rotary", "888000000", "838000000", "50", "C3", "UL", "3F", "slow", 0.35,
      "The classic organ engine through its own rotary model.",
      btn_OrganVersion1=1, sld_AmpSelection=1, sld_KeyClick=0.6),
    P("Vintage Engine Cabinet", "888800000", "808000000", "60", "C3", "UL", "-", "fast", 0.45,
      "The classic organ engine through its second rotary cabinet.",
      btn_OrganVersion1=1, sld_AmpSelection=2, sld_KeyClick=0.6),
    P("Vintage Engine Amp", "888888000", "888000000", "60", "C3", "UL", "-", "slow", 0.6,
      "The classic organ engine through the static amplifier cabinet.",
      btn_OrganVersion1=1, sld_AmpSelection=3, sld_KeyClick=0.65),
    P("Paradise Percussion", "008000000", "006000000", "40", "C3", "U", "3F", "slow", 0.2,
      "Percussion that re-triggers on every key for repeated notes.",
      btn_PercParadiseMod=1, sld_PercLevel=0.65, sld_KeyClick=0.5),
    P("Octave Whistle", "800000008", "006000000", "30", "C3", "U", "-", "slow", 0.1,
      "Upper manual an octave up: a high whistle from 16' and 1'.",
      cmb_UpperOctave=1, sld_KeyClick=0.3, sld_Reverb=0.3, makeup=2),
    P("Sparkle EQ", "888000888", "808000000", "50", "C3", "UL", "3F", "slow", 0.3,
      "Treble lifted and mid cut for a bright, airy mix.",
      sld_Treble=0.7, sld_Mid=0.4, sld_MidFreq=0.6, sld_KeyClick=0.6),
    P("Tube Feedback Scream", "888888000", "888000000", "70", "C3", "UL", "-", "fast", 0.85,
      "Drive with tube feedback through the rotary for a singing lead.",
      sld_RotaryTubeFeedback=0.6, sld_KeyClick=0.7),
]


# ---------------------------------------------------------------------------
# Balancing: the master volume of each program from its measured level.
# The volume is the last gain of the chain (sin^2 of the normalised value, up
# to 1), after the drive, the rotary, the limiter and the reverbs, so moving it
# changes the level and nothing else. TARGET_DBFS is a level a musician need
# not turn up on the desk, with the headroom a full chord asks.

TARGET_DBFS = -22.0
SOFT_OFFSET_DB = -1.5
WINDOW_DB = 3.0             # the level test's limit around the bank's median
WINDOW_MARGIN_DB = 0.5      # kept free of it, for measuring and rounding
PEAK_CEILING_DBFS = -1.0       # the C-E-G chord
FULL_PEAK_CEILING_DBFS = -0.5  # C-major triads over three octaves with pedal C
VOLUME_STEP = 0.001         # 0.13 dB at the lowest volumes in use, far less above
SETTLED_DB = 0.25           # a program this close to its aim keeps its volume, so
                            # measuring again does not flip volumes a step either way
ROUNDING_DB = 0.05          # what the volume's step may add to an aim met exactly


def volume_gain(volume):
    return math.sin(volume * math.pi / 2) ** 2


def volume_for_gain(gain):
    return math.asin(math.sqrt(gain)) * 2 / math.pi


def decibels(gain):
    return 20 * math.log10(gain)


def read_levels(path):
    """{program name: (volume, steady RMS dBFS, peak dBFS, full chord's peak dBFS)}
    from the level test's figures: tab-separated index, volume, rms_dbfs,
    peak_dbfs, full_peak_dbfs, name."""
    levels = {}
    for line in path.read_text().splitlines():
        if not line or line.startswith("#") or line.startswith("index\t"):
            continue
        fields = line.split("\t")
        if len(fields) != 6:
            sys.exit(f"{path}: not a line of level figures: {line!r}")
        _, volume, rms, peak, full_peak, name = fields
        levels[name] = (float(volume), float(rms), float(peak), float(full_peak))
    return levels


def balance(programs, levels):
    """Sets sld_Volume of every measured program; returns the expected levels."""
    expected = []
    for entry in programs:
        name = entry["name"]
        if name not in levels:
            print(f"warning: '{name}' has no measured level and keeps the default volume;"
                  " measure and balance again", file=sys.stderr)
            continue
        measured_volume, rms, peak, full_peak = levels[name]
        if measured_volume <= 0:
            sys.exit(f"{name}: measured at volume 0, so its level says nothing")
        # Lower when a chord would otherwise peak too close to full scale.
        headroom_aim = min(FULL_PEAK_CEILING_DBFS - (full_peak - rms), PEAK_CEILING_DBFS - (peak - rms)) - WINDOW_MARGIN_DB
        aim = min(TARGET_DBFS + (SOFT_OFFSET_DB if entry["soft"] else 0.0), headroom_aim)
        if abs(rms - aim) <= SETTLED_DB:
            volume = measured_volume
        else:
            volume = volume_for_gain(min(1.0, volume_gain(measured_volume) * 10 ** ((aim - rms) / 20)))
        volume = round(volume / VOLUME_STEP) * VOLUME_STEP
        if volume <= 0:
            sys.exit(f"{name}: {rms:.2f} dBFS is too loud for the volume to bring down to {aim:.1f}")
        change = decibels(volume_gain(volume) / volume_gain(measured_volume))
        level, new_peak, new_full_peak = rms + change, peak + change, full_peak + change
        if level < TARGET_DBFS - WINDOW_DB + WINDOW_MARGIN_DB:
            sys.exit(f"{name}: reaches only {level:.2f} dBFS, too far below the bank's {TARGET_DBFS:.1f} dBFS; "
                     "give it make-up gain, or less drive if its full chord peaks too high")
        if new_peak > PEAK_CEILING_DBFS - WINDOW_MARGIN_DB + ROUNDING_DB:
            sys.exit(f"{name}: would peak at {new_peak:.2f} dBFS at {level:.2f} dBFS; lower TARGET_DBFS")
        if new_full_peak > FULL_PEAK_CEILING_DBFS - WINDOW_MARGIN_DB + ROUNDING_DB:
            sys.exit(f"{name}: its full chord would peak at {new_full_peak:.2f} dBFS at {level:.2f} dBFS; "
                     "lower TARGET_DBFS or the registration's drive")
        if volume >= 1.0 and level < aim - 0.1:
            print(f"note: '{name}' at full volume sits {aim - level:.2f} dB under its aim of {aim:.1f} dBFS")
        entry["values"]["sld_Volume"] = volume
        expected.append((level, name))
    return expected


# ---------------------------------------------------------------------------
# Writing: the instrument's XML writer, step by step.

def as_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def number_text(x):
    """A 32-bit float widened to double, in the writer's double form."""
    if x == 0:
        return "0.0"
    magnitude = abs(x)
    if magnitude >= 1e6 or magnitude <= 1e-5:
        sys.exit(f"value {x} outside the range this script writes")
    if x == int(x):
        return f"{x:.1f}"
    if magnitude < 1:
        places = 16 if magnitude >= 1e-1 else 17 if magnitude >= 1e-2 else 18 if magnitude >= 1e-3 \
            else 19 if magnitude >= 1e-4 else 20
    else:
        places = 15 if magnitude < 1e1 else 14 if magnitude < 1e2 else 13 if magnitude < 1e3 \
            else 12 if magnitude < 1e4 else 11 if magnitude < 1e5 else 10
    text = f"{x:.{places}f}".rstrip("0")
    return text + "0" if text.endswith(".") else text


def escape(text):
    if any(not (32 <= ord(c) < 127) or c in '&"<>' for c in text):
        sys.exit(f"text {text!r} needs escaping; keep names plain ASCII")
    return text


def element(indent, tag, attributes, close):
    line = " " * indent + "<" + tag
    attribute_indent = indent + len(tag) + 1
    length = 0
    for name, value in attributes:
        if length > LINE_WRAP:
            line += NEWLINE + " " * attribute_indent
            length = 0
        text = f' {name}="{escape(value)}"'
        line += text
        length += len(text)
    return line + close


def bank_text(programs, rows):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", f"<{ROOT_TAG}>"]
    for program_id, entry in enumerate(programs):
        lines.append(element(2, "Program", [("ID", str(program_id)), ("Name", entry["name"]),
                                            ("Description", ""), ("Favorite", "0"),
                                            ("ProgramChange", "-1")], ">"))
        for parameter_id, minimum, maximum, normalised in rows:
            if parameter_id in LEFT_OUT:
                continue
            own = entry["values"].get(parameter_id)
            value = normalised if own is None else (own - minimum) / (maximum - minimum)
            if not 0.0 <= value <= 1.0:
                sys.exit(f"{entry['name']}: {parameter_id} = {own} is outside its range")
            lines.append(element(4, "Parameter", [("ID", parameter_id),
                                                  ("Value", number_text(as_float32(value)))], "/>"))
        lines.append("  </Program>")
    lines.append(f"</{ROOT_TAG}>")
    return NEWLINE.join(lines) + NEWLINE


def main():
    parser = argparse.ArgumentParser(description="Writes the factory bank.")
    parser.add_argument("--levels", type=pathlib.Path,
                        help="level figures written by the level test; kept in " + str(LEVELS_RECORD.relative_to(ROOT)))
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed bank instead of writing it")
    arguments = parser.parse_args()

    table = read_parameter_table()
    known = {row[0] for row in table}
    rows = [(pid, lo, hi, as_float32((default - lo) / (hi - lo))) for pid, default, lo, hi in table]

    names = [p["name"] for p in PROGRAMS]
    if len(PROGRAMS) != 100 or len(set(names)) != 100:
        sys.exit(f"need 100 programs with distinct names, have {len(PROGRAMS)} ({len(set(names))} distinct)")
    for entry in PROGRAMS:
        unknown = set(entry["values"]) - known
        if unknown:
            sys.exit(f"{entry['name']}: unknown parameters {sorted(unknown)}")

    levels_file = arguments.levels or LEVELS_RECORD
    levels = read_levels(levels_file)
    for name in sorted(set(levels) - set(names)):
        print(f"warning: the figures name '{name}', which is no program here", file=sys.stderr)
    expected = balance(PROGRAMS, levels)

    text = bank_text(PROGRAMS, rows).encode("ascii") + b"\0"
    if arguments.check:
        if OUTPUT.read_bytes() != text:
            sys.exit(f"{OUTPUT.relative_to(ROOT)} differs from what this script writes from "
                     f"{LEVELS_RECORD.relative_to(ROOT)}")
        print(f"{OUTPUT.relative_to(ROOT)} is what this script writes")
        return

    if arguments.levels:
        LEVELS_RECORD.write_text(arguments.levels.read_text())
        print(f"kept the figures in {LEVELS_RECORD.relative_to(ROOT)}")
    OUTPUT.write_bytes(text)
    print(f"wrote {OUTPUT.relative_to(ROOT)}: {OUTPUT.stat().st_size} bytes")
    if expected:
        expected.sort()
        print(f"expected chord levels: median {statistics.median(l for l, _ in expected):.2f} dBFS, "
              f"{expected[0][0]:.2f} ('{expected[0][1]}') to {expected[-1][0]:.2f} ('{expected[-1][1]}')")


if __name__ == "__main__":
    main()
