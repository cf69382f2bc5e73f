#!/usr/bin/env python3
"""Writes the expected generic curve names and port names with their zlib
CRC-32 into a C++ header for the animator's tests: a second, independent
spelling of both tables."""
import sys
import zlib

BODY_BONES = ["Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot",
              "Spine", "Chest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm",
              "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye",
              "RightEye", "Jaw"]
MUSCLES = """Spine Front-Back|Spine Left-Right|Spine Twist Left-Right|Chest Front-Back|Chest Left-Right|
Chest Twist Left-Right|Neck Nod Down-Up|Neck Tilt Left-Right|Neck Turn Left-Right|Head Nod Down-Up|
Head Tilt Left-Right|Head Turn Left-Right|Left Eye Down-Up|Left Eye In-Out|Right Eye Down-Up|Right Eye In-Out|
Jaw Close|Jaw Left-Right|Left Upper Leg Front-Back|Left Upper Leg In-Out|Left Upper Leg Twist In-Out|
Left Lower Leg Stretch|Left Lower Leg Twist In-Out|Left Foot Up-Down|Left Foot Twist In-Out|Left Toes Up-Down|
Right Upper Leg Front-Back|Right Upper Leg In-Out|Right Upper Leg Twist In-Out|Right Lower Leg Stretch|
Right Lower Leg Twist In-Out|Right Foot Up-Down|Right Foot Twist In-Out|Right Toes Up-Down|Left Shoulder Down-Up|
Left Shoulder Front-Back|Left Arm Down-Up|Left Arm Front-Back|Left Arm Twist In-Out|Left Forearm Stretch|
Left Forearm Twist In-Out|Left Hand Down-Up|Left Hand In-Out|Right Shoulder Down-Up|Right Shoulder Front-Back|
Right Arm Down-Up|Right Arm Front-Back|Right Arm Twist In-Out|Right Forearm Stretch|Right Forearm Twist In-Out|
Right Hand Down-Up|Right Hand In-Out"""
MUSCLES = [m.strip() for m in MUSCLES.replace("\n", "").split("|")]
FINGERS = ["Thumb", "Index", "Middle", "Ring", "Little"]
FINGER_DOFS = ["1 Stretched", "Spread", "2 Stretched", "3 Stretched"]
PORTS = """T Q S A B C D E X Y Z W Result Min Max Value MinMin MinMax MaxMin MaxMax In Out RangeA RangeB RangeC
RangeD RangeE WeightA WeightB WeightC WeightD WeightE OutA OutB OutC OutD OutE Num Den Rem DampTime DeltaTime
PreviousValue GravityWeight SrcRefX DstRefX SrcPivotX DstPivotX RefWeight PivotWeight XI XO Condition StateTime
StateSpeed StateExitTime DoTransition NextStateStartTime TransitionDuration TransitionOffset TransitionStartTime
StateMachineWeight TransitionTime BlendWeight StateWeight StabilizeFeet RootX LeftFoot.WeightT LeftFoot.WeightR
RightFoot.WeightT RightFoot.WeightR ComputeSource LookAt LeftFootX RightFootX LeftFootSpeedT LeftFootSpeedQ
RightFootSpeedT RightFootSpeedQ LeftFootStableT LeftFootStableQ RightFootStableT RightFootStableQ RootSpeedT
RootSpeedQ RootStableT RootStableQ LeftFootProjX RightFootProjX PlantFeet LeftFootSafeX RightFootSafeX PositionX
PositionY PositionZ QuaternionX QuaternionY QuaternionZ QuaternionW ScaleX ScaleY ScaleZ DynamicCurve""".split()


def curve_names():
    names = []
    for prefix in ("Motion", "Root"):
        names += [prefix + "T" + c for c in (".x", ".y", ".z")]
        names += [prefix + "Q" + c for c in (".x", ".y", ".z", ".w")]
    for goal in ("LeftFoot", "RightFoot", "LeftHand", "RightHand"):
        names += [goal + "T" + c for c in (".x", ".y", ".z")]
        names += [goal + "Q" + c for c in (".x", ".y", ".z", ".w")]
    names += MUSCLES
    for hand in ("LeftHand.", "RightHand."):
        names += [hand + f + "." + d for f in FINGERS for d in FINGER_DOFS]
    for bone in ("Spine", "Chest", "Neck", "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder"):
        names += [bone + "TDOF" + c for c in (".x", ".y", ".z")]
    return names


def main():
    curves = curve_names()
    assert len(BODY_BONES) == 24 and len(MUSCLES) == 52 and len(curves) == 155 and len(PORTS) == 103
    out = ["#pragma once", "// Generated at build time from zlib.crc32.", "#include <cstdint>",
           "struct ExpectedName { const char* name; uint32_t crc; };",
           "inline constexpr ExpectedName kExpectedCurveNames[] = {"]
    out += ['    {"%s", %du},' % (n, zlib.crc32(n.encode())) for n in curves]
    out += ["};", "inline constexpr ExpectedName kExpectedPortNames[] = {"]
    out += ['    {"%s", %du},' % (n, zlib.crc32(n.encode())) for n in PORTS]
    out += ["};", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
