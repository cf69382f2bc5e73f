using System;
using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    // Input queries as a game makes them; results (or the exception) as text.
    public static class InputCalls
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        // "held|down|up" of a key code, or the exception.
        public static string KeyByCode(int code)
        {
            try
            {
                KeyCode key = (KeyCode)code;
                return Input.GetKey(key) + "|" + Input.GetKeyDown(key) + "|" + Input.GetKeyUp(key);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string KeyByName(string name)
        {
            try
            {
                return Input.GetKey(name) + "|" + Input.GetKeyDown(name) + "|" + Input.GetKeyUp(name);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Asks for an unknown key by name again and again; the number of
        // exceptions caught.
        public static string UnknownKeyRepeatedly(string name, int times)
        {
            int caught = 0;
            for (int i = 0; i < times; ++i)
            {
                try
                {
                    Input.GetKey(name);
                }
                catch (ArgumentException)
                {
                    ++caught;
                }
            }
            return caught.ToString(CultureInfo.InvariantCulture);
        }

        public static string MouseButton(int button)
        {
            try
            {
                return Input.GetMouseButton(button) + "|" + Input.GetMouseButtonDown(button) + "|" +
                       Input.GetMouseButtonUp(button);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // "axis|raw|button|down|up" of a virtual axis name.
        public static string Axis(string name)
        {
            return F(Input.GetAxis(name)) + "|" + F(Input.GetAxisRaw(name)) + "|" + Input.GetButton(name) + "|" +
                   Input.GetButtonDown(name) + "|" + Input.GetButtonUp(name);
        }

        public static string AnyKey() { return Input.anyKey + "|" + Input.anyKeyDown; }

        public static string Mouse()
        {
            Vector3 p = Input.mousePosition;
            Vector2 s = Input.mouseScrollDelta;
            return F(p.x) + "," + F(p.y) + "," + F(p.z) + "|" + F(s.x) + "," + F(s.y) + "|" + Input.mousePresent;
        }

        public static string Text() { return Input.inputString + "|" + Input.compositionString; }

        // Each flag written and read back.
        public static string Flags()
        {
            Input.simulateMouseWithTouches = true;
            Input.eatKeyPressOnTextFieldFocus = false;
            Input.imeCompositionMode = (IMECompositionMode)7;
            Input.compositionCursorPos = new Vector2(3.5f, -2f);
            Vector2 c = Input.compositionCursorPos;
            return Input.simulateMouseWithTouches + "|" + Input.eatKeyPressOnTextFieldFocus + "|" +
                   (int)Input.imeCompositionMode + "|" + Input.imeIsSelected + "|" + F(c.x) + "," + F(c.y);
        }

        public static string Reset()
        {
            Input.ResetInputAxes();
            return "ok";
        }

        public static string Touches()
        {
            string result = Input.touchCount + "|" + Input.multiTouchEnabled + "|" + Input.GetJoystickNames().Length;
            try
            {
                Input.GetTouch(0);
                result += "|read";
            }
            catch (Exception e)
            {
                result += "|" + Describe(e);
            }
            return result;
        }

        // The sensors this platform does not have.
        public static string Sensors()
        {
            Vector3 a = Input.acceleration;
            string result = F(a.x) + "," + F(a.y) + "," + F(a.z) + "|" + Input.accelerationEventCount + "|" +
                            Input.accelerationEvents.Length;
            try
            {
                Input.GetAccelerationEvent(0);
                result += "|read";
            }
            catch (Exception e)
            {
                result += "|" + Describe(e);
            }
            Gyroscope g = Input.gyro;
            g.enabled = true;
            Quaternion q = g.attitude;
            result += "|" + g.enabled + "," + F(g.updateInterval) + "," + F(q.x) + F(q.y) + F(q.z) + F(q.w) + "," +
                      F(g.rotationRate.x) + F(g.gravity.y) + F(g.userAcceleration.z) + F(g.rotationRateUnbiased.x);
            result += "|" + Input.isGyroAvailable + "," + (int)Input.deviceOrientation + "," + Input.compensateSensors +
                      "," + Input.backButtonLeavesApp + "," + Input.stylusTouchSupported + "," +
                      Input.touchPressureSupported;
            Compass c = Input.compass;
            c.enabled = true;
            result += "|" + F(c.magneticHeading) + F(c.trueHeading) + F(c.headingAccuracy) + F(c.rawVector.y) + "," +
                      c.timestamp.ToString(CultureInfo.InvariantCulture) + "," + c.enabled;
            return result;
        }

        public static string Location()
        {
            LocationService service = Input.location;
            service.Start();
            LocationInfo first = service.lastData;
            LocationInfo second = service.lastData;
            service.Stop();
            return service.isEnabledByUser + "|" + (int)service.status + "|" + F(first.latitude) + F(first.longitude) +
                   F(first.altitude) + F(first.horizontalAccuracy) + F(first.verticalAccuracy) + "," +
                   second.timestamp.ToString(CultureInfo.InvariantCulture);
        }
    }
}
