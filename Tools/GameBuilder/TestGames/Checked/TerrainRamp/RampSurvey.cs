using System;
using System.Runtime.InteropServices;
using QueltEngine;

// A surveyor on a ramp that rises along x: reads heights at samples and
// between them, the slope, the layers' weights and the planted trees, then
// digs a 2 x 2 dent and reads across the dented cell's diagonal.
public class RampSurvey : MonoBehaviour
{
    public TerrainData terrain;

    void Start()
    {
        Check.That("size", terrain.size);
        Check.That("heightmapResolution", terrain.heightmapResolution);
        Check.That("heightmapScale", terrain.heightmapScale);
        foreach (int x in new[] { 0, 7, 16, 32 })
            Check.That("height." + x, terrain.GetHeight(x, 5));
        Check.That("height.outside", terrain.GetHeight(40, -3));
        Check.That("interpolated.quarter", terrain.GetInterpolatedHeight(0.25f, 0.5f));
        Check.That("interpolated.between", terrain.GetInterpolatedHeight(10.5f / 32f, 0.5f));
        Check.That("steepness", terrain.GetSteepness(0.5f, 0.5f));
        Check.That("normal", terrain.GetInterpolatedNormal(0.5f, 0.5f));

        Check.That("alphamapLayers", terrain.alphamapLayers);
        Check.That("alphamapResolution", terrain.alphamapResolution);
        Check.That("alphamapTextureCount", terrain.alphamapTextureCount);
        float[,,] weights = terrain.GetAlphamaps(3, 4, 1, 1);
        Check.That("weight.0", weights[0, 0, 0]);
        Check.That("weight.1", weights[0, 0, 1]);
        Check.That("alphamapTexture.outside", terrain.GetAlphamapTexture(5) == null);
        Check.That("splats", terrain.splatPrototypes.Length);
        Check.That("splat1.metallic", terrain.splatPrototypes[1].metallic);

        Check.That("treeInstanceSize", Marshal.SizeOf(typeof(TreeInstance)));
        Check.That("treeInstanceCount", terrain.treeInstanceCount);
        Check.That("treePrototypes", terrain.treePrototypes.Length);
        TreeInstance tree = terrain.GetTreeInstance(3);
        Check.That("tree3.position", tree.position);
        Check.That("tree3.heightScale", tree.heightScale);
        Check.That("tree8.color", terrain.treeInstances[8].color);
        Check.That("tree1.prototype", terrain.GetTreeInstance(1).prototypeIndex);

        // A dent over the cell (10, 20): rows are z, columns x.
        float[,] dent = { { 0.25f, 0.5f }, { 0.75f, 0.125f } };
        terrain.SetHeights(10, 20, dent);
        float[,] back = terrain.GetHeights(10, 20, 2, 2);
        for (int z = 0; z < 2; ++z)
            for (int x = 0; x < 2; ++x)
                Check.That("dent." + x + "." + z, back[z, x]);
        Check.That("diagonal.below", terrain.GetInterpolatedHeight(10.75f / 32f, 20.25f / 32f));
        Check.That("diagonal.above", terrain.GetInterpolatedHeight(10.25f / 32f, 20.75f / 32f));
        Check.That("diagonal.on", terrain.GetInterpolatedHeight(10.5f / 32f, 20.5f / 32f));

        // Trees stay planted: a tree may change its looks, not its place.
        TreeInstance moved = tree;
        moved.position += new Vector3(0.1f, 0, 0);
        Check.Throws("setTree.moved", () => terrain.SetTreeInstance(3, moved));
        TreeInstance other = tree;
        other.prototypeIndex = 1;
        Check.Throws("setTree.prototype", () => terrain.SetTreeInstance(3, other));
        TreeInstance taller = tree;
        taller.heightScale = 5;
        terrain.SetTreeInstance(3, taller);
        Check.That("tree3.heightScale.after", terrain.GetTreeInstance(3).heightScale);
        Check.Throws("getTree.outside", () => terrain.GetTreeInstance(10));
        Check.That("removed", terrain.RemoveTrees(new Vector2(0.5f, 0.5f), 0.3f, -1));
        Check.That("treeInstanceCount.after", terrain.treeInstanceCount);

        Check.Throws("getHeights.outside", () => terrain.GetHeights(30, 0, 4, 1));
        Check.Throws("setHeights.outside", () => terrain.SetHeights(32, 32, dent));
        // Heights and sizes that are not numbers are refused, the terrain kept.
        float[,] nan = { { 0.5f, float.NaN } };
        Check.Throws("setHeights.nan", () => terrain.SetHeights(10, 20, nan));
        float[,] infinite = { { float.PositiveInfinity } };
        Check.Throws("setHeights.infinite", () => terrain.SetHeights(10, 20, infinite));
        Check.That("dent.0.0.after", terrain.GetHeights(10, 20, 1, 1)[0, 0]);
        Check.Throws("size.nan", () => terrain.size = new Vector3(float.NaN, 8, 32));
        Check.That("size.after", terrain.size);
        Check.That("sampleHeight.after", terrain.GetInterpolatedHeight(0.25f, 0.5f));
        Check.Throws("getAlphamaps.negative", () => terrain.GetAlphamaps(0, 0, -1, 1));
        Check.Throws("getAlphamaps.outside", () => terrain.GetAlphamaps(15, 0, 2, 1));
        Application.Quit();
    }
}
