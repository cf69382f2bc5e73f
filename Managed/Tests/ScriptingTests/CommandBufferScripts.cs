// Scripts of the command buffer and compute buffer binding tests.
using System;
using QueltEngine;
using QueltEngine.Rendering;

namespace ScriptingTests
{
    public static class CommandBufferScripts
    {
        public static string RecordRunAndRelease(Mesh mesh, Material material)
        {
            var buffer = new CommandBuffer();
            buffer.name = "Scripted";
            buffer.ClearRenderTarget(true, false, new Color(0.5f, 0.25f, 1, 1), 0.5f);
            buffer.DrawMesh(mesh, Matrix4x4.identity, material, 0, 0);
            buffer.SetRenderTarget(new RenderTargetIdentifier[9], BuiltinRenderTextureType.CameraTarget);
            buffer.SetRenderTarget(new RenderTargetIdentifier[0], BuiltinRenderTextureType.CameraTarget);
            buffer.DrawProceduralIndirect(Matrix4x4.identity, material, 0, MeshTopology.Triangles, null);
            string result = buffer.name + " " + buffer.sizeInBytes;
            Graphics.ExecuteCommandBuffer(buffer);
            buffer.Clear();
            result += " " + buffer.sizeInBytes;
            buffer.Release();
            buffer.Release();
            try
            {
                result += " " + buffer.sizeInBytes;
            }
            catch (NullReferenceException e)
            {
                result += " " + e.Message;
            }
            return result;
        }

        public static string CameraLists(Camera camera)
        {
            var buffer = new CommandBuffer();
            camera.AddCommandBuffer(CameraEvent.AfterForwardOpaque, buffer);
            camera.AddCommandBuffer(CameraEvent.AfterForwardOpaque, buffer);
            camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
            camera.AddCommandBuffer(CameraEvent.AfterEverything, null);
            string result =
                camera.commandBufferCount + " " + camera.GetCommandBuffers(CameraEvent.AfterForwardOpaque).Length;
            buffer.Release();
            CommandBuffer[] held = camera.GetCommandBuffers(CameraEvent.AfterEverything);
            result += " " + held[0].sizeInBytes;
            camera.RemoveCommandBuffer(CameraEvent.AfterForwardOpaque, held[0]);
            result += " " + camera.commandBufferCount;
            camera.RemoveAllCommandBuffers();
            result += " " + camera.commandBufferCount;
            held[0].Release();
            return result;
        }

        public static string ComputeBuffers()
        {
            var buffer = new ComputeBuffer(10, 16);
            buffer.SetData(new float[25]);
            var back = new float[40];
            buffer.GetData(back);
            string result = buffer.count + " " + buffer.stride;
            ComputeBuffer.CopyCount(null, buffer, 0);
            buffer.Release();
            buffer.Release();
            try
            {
                result += " " + buffer.count;
            }
            catch (NullReferenceException e)
            {
                result += " " + e.Message;
            }
            var empty = new ComputeBuffer(0, 4);
            empty.SetData(new int[4]);
            empty.Release();
            return result;
        }
    }
}
